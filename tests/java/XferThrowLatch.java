// A loop whose body's try has a finally with a nest of its own: an index
// out of bounds that no catch clause takes runs the catch-all copy of the
// finally, whose nest is hot enough for the interpreter to hand it over to
// compiled code, and which ends by rethrowing out of the loop.  The block
// after that rethrow is the loop's latch, reached in the block list only
// through the rethrow.
public class XferThrowLatch {
    static long cs;

    static void mix(long v) { cs = cs * 31 + v; }

    int count;
    long bits = -1L;
    int[][] grid = new int[12][4];
    Base base = new Base();

    class Base {
        int share() { return count + grid[6][2]; }
    }

    long run(int r) {
        try {
            for (int i = 0; i < grid.length; i++) {
                bits ^= (bits << (i & 63)) | 33L;
                for (int k = 0; k < 22 + (r & 3); k++)
                    count++;
                try {
                    grid[i][(count & 3) + (i == r % 15 ? 4 : 0)] += i;
                } catch (ArithmeticException e) {
                    count += 3;
                } finally {
                    count ^= i;
                    for (int a = grid.length - 1; a >= 0; a--) {
                        int b = 0;
                        do {
                            int c = 0;
                            do {
                                grid[i][c % 4] += c;
                            } while (++c < 8);
                        } while (++b < 11);
                    }
                }
            }
        } finally {
            bits |= 1L << 32;
        }
        count -= base.share();
        return bits + count;
    }

    public static void main(String[] args) {
        int thrown = 0;
        for (int r = 0; r < 400; r++) {
            XferThrowLatch t = new XferThrowLatch();
            long v = 17;
            try {
                v = t.run(r);
            } catch (ArrayIndexOutOfBoundsException e) {
                thrown++;
            }
            mix(v);
            mix(t.count);
            mix(t.bits);
            mix(t.grid[r % 12][r % 4]);
            if (r % 100 == 0)
                System.out.println("r=" + r + " count=" + t.count + " bits=" + t.bits + " v=" + v);
        }
        System.out.println("thrown=" + thrown + " cs=" + cs);
    }
}
