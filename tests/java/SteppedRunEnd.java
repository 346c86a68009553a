// Counters that step by more than one end at the last value their step
// reaches, not at their limit: a pair a[i], a[i + 1] under i < n with
// i += 2 stays inside for an even n and runs one past the end for an odd
// one, and the inner runs of a nest that start at the outer counter
// (b = a; b < n; b += s) end below n - s / 2 when s divides n and the outer
// counter stays below s / 2.  Every kernel runs where its last access is
// exactly the last element and where it is one past it (the exception at
// the right iteration, the stores before it done), with constant and
// invariant steps, spreads of the outer counter below, at and above the
// step, negative starts and counters near Integer.MAX_VALUE.
public class SteppedRunEnd {
    // Pairs with a constant step: sums a[i] + a[i + 1], doubles a[i + 1].
    static long pairs(int[] a, int from, int n) {
        long s = 0;
        for (int i = from; i < n; i += 2) {
            s = s * 31 + a[i] + a[i + 1];
            a[i + 1] *= 2;
        }
        return s;
    }

    // Triples with an invariant step: a[i], a[i + 1], a[i + 2].
    static long triples(int[] a, int from, int n, int step) {
        long s = 0;
        for (int i = from; i < n; i += step) {
            s = s * 17 + a[i] - a[i + 1] + 3 * a[i + 2];
            a[i + 2] = (int) s & 1023;
        }
        return s;
    }

    // The same with the test at the bottom of a loop that always runs once.
    static long doPairs(int[] a, int from, int n) {
        long s = 0;
        int i = from;
        do {
            s = s * 7 + a[i + 1] - a[i];
            i += 4;
        } while (i < n);
        return s;
    }

    // The butterfly shape over ints: b + half for b = a, a + 2 half, ...
    static long nest(int[] d, int n, int half, int spread) {
        long s = 0;
        for (int a = 0; a < spread; a++)
            for (int b = a; b < n; b += 2 * half) {
                int x = d[b], y = d[b + half];
                d[b] = x + y;
                d[b + half] = x - y;
                s = s * 3 + (x ^ y);
            }
        return s;
    }

    // Doubles, as a transform reads them: pairs at 2b and 2(b + len).
    static double butterflies(double[] data, int n, int len) {
        double sum = 0;
        for (int a = 0; a < len; a++)
            for (int b = a; b < n; b += 2 * len) {
                int i = 2 * b, j = 2 * (b + len);
                double tr = 0.5 * data[j] - 0.25 * data[j + 1];
                double ti = 0.5 * data[j + 1] + 0.25 * data[j];
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
                sum += data[i] - data[j + 1];
            }
        return sum;
    }

    static int[] ramp(int n) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++)
            a[i] = i * 7 % 13 - 4;
        return a;
    }

    static long digest(int[] a) {
        long h = 1;
        for (int x : a)
            h = h * 1000003 + x;
        return h;
    }

    // Runs kernel k over a; the outcome and what the array holds after it.
    static String run(String what, int k, int[] a, int p, int q, int r) {
        String out;
        try {
            long s = k == 0 ? pairs(a, p, q) : k == 1 ? triples(a, p, q, r) : k == 2 ? doPairs(a, p, q) : nest(a, p, q, r);
            out = "s=" + s;
        } catch (ArrayIndexOutOfBoundsException e) {
            out = "AIOOBE";
        }
        return what + " " + out + " " + digest(a);
    }

    public static void main(String[] args) {
        int big = Integer.MAX_VALUE;
        for (int round = 0; round < 4; round++) {
            // Even and odd limits; a negative start; no iteration; a start
            // past the limit; a counter whose last step would pass MAX.
            int[][] pc = {{0, 20, 20}, {0, 19, 20}, {0, 21, 21}, {1, 20, 20}, {1, 19, 20}, {-2, 10, 20}, {6, 6, 20},
                          {9, 3, 20}, {big - 5, big, 8}};
            for (int[] c : pc) {
                System.out.println(run("pairs " + c[0] % 1000 + " " + c[1] % 1000 + " " + c[2], 0, ramp(c[2]), c[0], c[1], 0));
            }
            // Steps 3, 4 and 5; the last triple exactly at the end and one
            // past it; steps that do not advance are never taken here (the
            // loop would not end).
            int[][] tc = {{0, 18, 3, 20}, {0, 19, 3, 20}, {0, 17, 3, 20}, {1, 17, 4, 20}, {1, 18, 4, 20},
                          {2, 20, 5, 20}, {3, 20, 5, 20}, {0, 0, 3, 20}, {big - 10, big, 6, 5}};
            for (int[] c : tc) {
                System.out.println(run("triples " + c[0] % 1000 + " " + c[1] % 1000 + " " + c[2], 1, ramp(c[3]), c[0], c[1],
                                       c[2]));
            }
            int[][] dc = {{0, 16, 17}, {0, 16, 16}, {0, 17, 18}, {3, 1, 8}, {0, 15, 16}};
            for (int[] c : dc) {
                System.out.println(run("doPairs " + c[0] + " " + c[1] + " " + c[2], 2, ramp(c[2]), c[0], c[1], 0));
            }
            // n a multiple of 2 half, or not; the outer counter below half,
            // at it, above it and past 2 half; the array one short.
            int[][] nc = {{16, 4, 4, 16}, {16, 4, 5, 16}, {16, 4, 8, 16}, {16, 4, 9, 16}, {14, 4, 4, 16},
                          {15, 4, 4, 16}, {16, 4, 4, 19}, {16, 8, 8, 16}, {16, 2, 2, 15}, {16, 1, 1, 16}, {3, 1, 1, 4},
                          {24, 4, 12, 28}};
            for (int[] c : nc) {
                System.out.println(run("nest " + c[0] + " " + c[1] + " " + c[2] + " " + c[3], 3, ramp(c[3]), c[0], c[1],
                                       c[2]));
            }
            // A whole transform's passes, then one with n past the data.
            for (int n : new int[] {16, 8, 12}) {
                double[] data = new double[32];
                for (int i = 0; i < data.length; i++)
                    data[i] = (i * 5 % 9) - 3.5;
                StringBuilder sb = new StringBuilder("butterflies " + n + ":");
                for (int len = 1; len < 32; len <<= 1) {
                    try {
                        sb.append(' ').append(butterflies(data, n, len));
                    } catch (ArrayIndexOutOfBoundsException e) {
                        sb.append(" AIOOBE");
                    }
                }
                double h = 0;
                for (double x : data)
                    h = h * 3 + x;
                System.out.println(sb + " / " + h);
            }
        }
    }
}
