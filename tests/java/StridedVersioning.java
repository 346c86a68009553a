// Array indexes that scale the counter (i << k, i * c, the butterfly's
// 2 * b and 2 * (b + len)) and counters that step by more than one, by a
// constant or by a loop-invariant amount.  The fast version of such a loop
// holds only while the counter's last step cannot overflow and no scaled
// index wraps: each kernel runs inside its array, past its end (the
// exception at the right iteration, the stores before it done), over empty
// ranges, with steps that do not go up, with counters near
// Integer.MAX_VALUE and with shifts that leave int.
public class StridedVersioning {
    // The butterflies of one pass of a radix-2 transform over pairs.
    static void butterflies(double[] data, int n, int len, double wr, double wi) {
        for (int a = 0; a < len; a++) {
            for (int b = a; b < n; b += 2 * len) {
                int i = 2 * b, j = 2 * (b + len);
                double tr = wr * data[j] - wi * data[j + 1];
                double ti = wr * data[j + 1] + wi * data[j];
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
        }
    }

    static long stepped(int[] a, int from, int to, int step, int bias) {
        long s = 0;
        int count = 0;
        for (int i = from; i < to; i += step) {
            s += a[i - bias] * (long) ++count;
            a[i - bias] += 1;
        }
        return s;
    }

    static long stepThree(int[] a, int from, int to, int bias) {
        long s = 0;
        for (int i = from; i < to; i += 3)
            s = s * 31 + a[i - bias];
        return s;
    }

    static long shifted(int[] a, int from, int to, int bias) {
        long s = 0;
        for (int i = from; i < to; i++)
            s = s * 7 + a[(i << 2) + bias];
        return s;
    }

    static long scaled(int[] a, int from, int to, int bias) {
        long s = 0;
        for (int i = from; i < to; i++) {
            s = s * 7 + a[i * 3 + bias] + a[3 * i + bias + 1];
            a[3 * i + bias + 2] = (int) s;
        }
        return s;
    }

    // The relaxation sweep's index: the outer counter times the row length
    // plus the inner counter.
    static void relax(double[] g, int n, int rows) {
        for (int y = 1; y < rows - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                g[p] = 0.25 * (g[p - 1] + g[p + 1] + g[p - n] + g[p + n]);
            }
    }

    static String show(double[] a) {
        StringBuilder sb = new StringBuilder();
        for (double x : a)
            sb.append(Math.round(x * 1000)).append(' ');
        return sb.toString().trim();
    }

    static String show(int[] a) {
        StringBuilder sb = new StringBuilder();
        for (int x : a)
            sb.append(x).append(' ');
        return sb.toString().trim();
    }

    static double[] ramp(int n) {
        double[] a = new double[n];
        for (int i = 0; i < n; i++)
            a[i] = i * i % 7 + 0.5 * (i % 3);
        return a;
    }

    static int[] iramp(int n) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++)
            a[i] = i * 5 % 11 + 1;
        return a;
    }

    public static void main(String[] args) {
        int big = Integer.MAX_VALUE;
        for (int round = 0; round < 3; round++) {
            // Butterflies: the whole pass, data two short (the last pair
            // throws), n past the data, len 0 (no inner iteration), n 0.
            int[][] bf = {{16, 8, 1}, {16, 8, 2}, {16, 8, 4}, {14, 8, 2}, {16, 9, 4}, {16, 8, 0}, {16, 0, 2},
                          {18, 8, 8}};
            for (int[] c : bf) {
                double[] d = ramp(c[0]);
                String r;
                try {
                    butterflies(d, c[1], c[2], 0.75, -0.5);
                    r = "ok";
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("butterflies " + c[0] + "/" + c[1] + "/" + c[2] + " " + r + ": " + show(d));
            }
            // Invariant steps: inside, one past the end, steps below 0
            // that go down (they run into the array's start), a step
            // whose last increment overflows (the counter wraps to the
            // bottom and the biased index comes back into the array).
            int[][] st = {{0, 10, 3, 0}, {1, 10, 4, 0}, {0, 11, 2, 0}, {2, 10, -1, 0}, {4, 10, -3, 0},
                          {3, 3, 5, 0}, {9, 2, 1, 0}, {big - 9, big, 4, big - 11}, {big - 9, big, 5, big - 11},
                          {big - 2, big, big, big - 5}, {0, big, big, 0}, {0, 5, big, 0}, {5, 6, big, 0},
                          {-big, 5 - big, 2, -big}};
            for (int[] c : st) {
                int[] a = iramp(12);
                String r;
                try {
                    r = "s=" + stepped(a, c[0], c[1], c[2], c[3]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("stepped " + (c[0] - (c[0] > 100 ? big : 0)) + " " + (c[1] - (c[1] > 100 ? big : 0))
                                   + " " + c[2] + " " + r + ": " + show(a));
            }
            // A constant step of 3 near the top: from big - 7 the counter
            // wraps after big - 1 and the biased index comes back at 12.
            int[][] three = {{0, 12, 0}, {0, 13, 0}, {2, 14, 2}, {big - 7, big, big - 9}, {big - 7, big - 1, big - 9},
                             {big - 4, big, big - 9}, {5, 5, 0}, {7, -3, 0}};
            for (int[] c : three) {
                String r;
                try {
                    r = "s=" + stepThree(iramp(16), c[0], c[1], c[2]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("stepThree " + c[0] % 1000 + " " + c[1] % 1000 + " " + r);
            }
            // i << 2: inside, one short, negative starts, and a run from
            // -2^30 up whose shifted values all wrap to 0 at its ends.
            int[][] sh = {{0, 4, 0}, {0, 5, 1}, {-2, 2, 8}, {-3, 2, 8}, {1 << 29, (1 << 29) + 3, 0},
                          {-(1 << 30), (1 << 30) + 1, 0}, {(1 << 30) - 1, (1 << 30) + 1, 5}, {4, 4, 0}, {3, 1, 0}};
            for (int[] c : sh) {
                String r;
                try {
                    r = "s=" + shifted(iramp(17), c[0], c[1], c[2]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("shifted " + c[0] + " " + c[1] + " " + c[2] + " " + r);
            }
            // i * 3 (and 3 * i): inside, the store one past the end, a
            // product that leaves int on the way.
            int[][] sc = {{0, 4, 0}, {0, 6, 0}, {1, 5, 1}, {-1, 3, 3}, {715827881, 715827884, -2147483643},
                          {-715827883, -715827881, -2147483647}, {2, 2, 0}};
            for (int[] c : sc) {
                int[] a = iramp(15);
                String r;
                try {
                    r = "s=" + scaled(a, c[0], c[1], c[2]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("scaled " + c[0] + " " + c[1] + " " + c[2] + " " + r + ": " + show(a));
            }
            // Relaxation: the grid fits, is one short (the last row's
            // p + n throws), rows past the grid, a single row.
            int[][] rl = {{6, 6, 36}, {6, 6, 34}, {6, 7, 36}, {6, 2, 12}, {5, 4, 20}};
            for (int[] c : rl) {
                double[] g = ramp(c[2]);
                String r;
                try {
                    relax(g, c[0], c[1]);
                    r = "ok";
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("relax " + c[0] + "x" + c[1] + "/" + c[2] + " " + r + ": " + show(g));
            }
        }
    }
}
