// Neighbour accesses (a[j - 1], a[j + 1]) in loops that test the counter
// before the body.  The range proven for the fast version ends one below the
// limit only for accesses that run after the test passed; an access ahead of
// the test sees the failing value too.  Each loop runs at the array's exact
// edges, past them (the exception must come at the right iteration, with the
// stores before it done), over empty ranges, near Integer.MAX_VALUE and with
// the array replaced inside the loop.
public class StencilVersioning {
    static void smooth(double[] dst, double[] src, int n) {
        for (int j = 1; j < n - 1; j++)
            dst[j] = 0.25 * (src[j - 1] + src[j + 1]) + 0.5 * src[j];
    }

    static void smoothInPlace(double[] a, int from, int to) {
        for (int j = from; j < to; j++)
            a[j] = (a[j - 1] + a[j] + a[j + 1]) / 3.0;
    }

    static int down(int[] a, int from, int to) {
        int s = 0;
        for (int j = from; j > to; j--) {
            a[j - 1] += a[j];
            s += a[j + 1];
        }
        return s;
    }

    // The element is read before the counter is tested: on the way out the
    // read sees the value that fails the test.
    static int readFirst(int[] a, int n) {
        int i = 0, s = 0;
        while (true) {
            s += a[i + 1];
            if (i >= n)
                break;
            i++;
        }
        return s;
    }

    static long nearMax(int[] a, int from, int to, int bias) {
        long s = 0;
        for (int i = from; i < to; i++)
            s += a[i - bias + 1] - a[i - bias];
        return s;
    }

    static int swapping(int[] a, int[] b, int n) {
        int s = 0;
        for (int j = 1; j < n; j++) {
            s += a[j - 1] * 3 + a[j + 1];
            int[] t = a;
            a = b;
            b = t;
        }
        return s;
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
            a[i] = i * i % 7;
        return a;
    }

    static int[] iramp(int n) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++)
            a[i] = i * 5 % 11 + 1;
        return a;
    }

    public static void main(String[] args) {
        for (int round = 0; round < 3; round++) {
            // smooth: the plain range, a source one short (the exception
            // at the last iteration), a limit past the source, empty ranges.
            int[][] shapes = {{10, 10, 10}, {10, 9, 10}, {10, 10, 12}, {10, 10, 2}, {10, 10, 1}, {10, 10, -5},
                              {3, 3, 3}, {9, 10, 10}};
            for (int[] s : shapes) {
                double[] dst = new double[s[0]];
                String r;
                try {
                    smooth(dst, ramp(s[1]), s[2]);
                    r = "ok";
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("smooth " + s[0] + "/" + s[1] + "/" + s[2] + " " + r + ": " + show(dst));
            }
            // In place, from 1 to length - 1 (fits), to length (the
            // exception with every earlier store done), from 0 (at once).
            int[][] ranges = {{1, 11}, {1, 12}, {0, 5}, {5, 5}, {8, 3}, {11, 12}};
            for (int[] rg : ranges) {
                double[] a = ramp(12);
                String r;
                try {
                    smoothInPlace(a, rg[0], rg[1]);
                    r = "ok";
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("inPlace " + rg[0] + ".." + rg[1] + " " + r + ": " + show(a));
            }
            // Counting down: a[j + 1] at the first iteration, a[j - 1] at
            // the last.
            int[][] downs = {{8, 1}, {8, 0}, {9, 1}, {8, -1}, {3, 3}, {0, 5}};
            for (int[] d : downs) {
                int[] a = iramp(10);
                String r;
                try {
                    r = "s=" + down(a, d[0], d[1]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("down " + d[0] + ">" + d[1] + " " + r + ": " + show(a));
            }
            // The read before the test reaches a[n + 1].
            for (int n : new int[] {3, 8, 9, 10, -1}) {
                String r;
                try {
                    r = "s=" + readFirst(iramp(10), n);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("readFirst " + n + " " + r);
            }
            // Indexes shifted by a bias near the top of the int range.
            int big = Integer.MAX_VALUE;
            int[][] near = {{big - 6, big, big - 8}, {big - 6, big, big - 7}, {big - 6, big, big - 9},
                            {big - 1, big, big - 3}, {big, big, 0}};
            for (int[] x : near) {
                String r;
                try {
                    r = "s=" + nearMax(iramp(8), x[0], x[1], x[2]);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("nearMax " + (x[0] - big) + " " + (x[1] - big) + " " + (x[2] - big) + " " + r);
            }
            // The array changes every iteration; the shorter one runs out.
            for (int n : new int[] {6, 7, 8}) {
                String r;
                try {
                    r = "s=" + swapping(iramp(9), iramp(8), n);
                } catch (ArrayIndexOutOfBoundsException e) {
                    r = "AIOOBE";
                }
                System.out.println("swapping " + n + " " + r);
            }
        }
    }
}
