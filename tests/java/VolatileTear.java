// Volatile long and double fields are read and written whole: two writers
// store values whose halves differ (0 and -1, 0x00000000FFFFFFFF and
// 0xFFFFFFFF00000000, doubles with distinct high and low words) while two
// readers count every value that is neither, a torn one.  Instance fields
// (directly and through small accessors the inliner takes) and statics;
// the fields live in a class the loops' methods first reach at run time,
// so code compiled before that resolves them where they are accessed.
public class VolatileTear {
    static final long A = 0L, B = -1L;
    static final long C = 0x00000000FFFFFFFFL, D = 0xFFFFFFFF00000000L;
    static final double E = Double.longBitsToDouble(0x3FF0000000000001L);
    static final double F = Double.longBitsToDouble(0xC000000000000002L);
    static final int WRITES = 100000;

    static final class Cell {
        volatile long l1 = A, l2 = C;
        volatile double d = E;
        static volatile long s1 = A, s2 = C;
        static volatile double sd = E;

        long getL1() { return l1; }
        void setL1(long v) { l1 = v; }
        double getD() { return d; }
        void setD(double v) { d = v; }
    }

    static volatile boolean done;
    static int torn;

    static void write(Cell c, int kind, int phase) {
        for (int i = 0; i < WRITES; i++) {
            boolean odd = ((i + phase) & 1) != 0;
            switch (kind) {
            case 0: c.setL1(odd ? A : B); c.l2 = odd ? C : D; break;
            case 1: Cell.s1 = odd ? A : B; Cell.s2 = odd ? C : D; break;
            case 2: c.d = odd ? E : F; c.setD(odd ? F : E); break;
            default: Cell.sd = odd ? E : F; break;
            }
        }
    }

    static int read(Cell c, int kind) {
        int bad = 0;
        while (!done) {
            switch (kind) {
            case 0: {
                long x = c.getL1();
                long y = c.l2;
                if (x != A && x != B) bad++;
                if (y != C && y != D) bad++;
                break;
            }
            case 1: {
                long x = Cell.s1;
                long y = Cell.s2;
                if (x != A && x != B) bad++;
                if (y != C && y != D) bad++;
                break;
            }
            case 2: {
                double x = c.d;
                double y = c.getD();
                if (x != E && x != F) bad++;
                if (y != E && y != F) bad++;
                break;
            }
            default: {
                double x = Cell.sd;
                if (x != E && x != F) bad++;
                break;
            }
            }
        }
        return bad;
    }

    static synchronized void count(int bad) { torn += bad; }

    public static void main(String[] args) throws Exception {
        final Cell cell = new Cell();
        String[] names = {"instance long", "static long", "instance double", "static double"};
        for (int kind = 0; kind < 4; kind++) {
            final int k = kind;
            done = false;
            torn = 0;
            Thread[] readers = new Thread[2];
            for (int r = 0; r < readers.length; r++) {
                readers[r] = new Thread() {
                    public void run() { count(read(cell, k)); }
                };
                readers[r].start();
            }
            Thread[] writers = new Thread[2];
            for (int w = 0; w < writers.length; w++) {
                final int phase = w;
                writers[w] = new Thread() {
                    public void run() { write(cell, k, phase); }
                };
                writers[w].start();
            }
            for (int w = 0; w < writers.length; w++)
                writers[w].join();
            done = true;
            for (int r = 0; r < readers.length; r++)
                readers[r].join();
            System.out.println(names[kind] + ": torn " + torn);
        }
    }
}
