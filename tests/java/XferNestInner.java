// Loop nests that get hot in their first run: the interpreter hands the
// activation over in the inner loop, which resumes at the inner loop's test
// inside the outer loop.  The inner loop is versioned on its own, its tests
// run in front of it on every outer trip, the first time on the handed-over
// locals.  Arrays end in the middle of a later inner range, so a read or a
// write must throw at the exact iteration, with every element before it
// written and the locals as the last completed iteration left them.
public class XferNestInner {
    static double[] ramp(int n, double step) {
        double[] d = new double[n];
        for (int i = 0; i < n; i++)
            d[i] = 1 + i * step;
        return d;
    }

    static long hash(double[] d) {
        long h = d.length;
        for (int i = 0; i < d.length; i++)
            h = h * 31 + Double.doubleToLongBits(d[i]);
        return h;
    }

    // Every pair (i, j > i), as a gravity step does: the inner range starts
    // at the outer counter.  v may be shorter than x.
    static double pairs(double[] x, double[] v, int n) {
        double e = 0;
        for (int i = 0; i < n; i++) {
            double xi = x[i];
            for (int j = i + 1; j < n; j++) {
                double d = xi - x[j];
                v[i] -= d * 0.001;
                v[j] += d * 0.002;
                e += d * d;
            }
        }
        return e;
    }

    // A triangle whose rows grow with the outer counter: a short array
    // holds out until a late row.
    static int triangle(int[] a, int[] out, int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            int base = i * 3;
            for (int j = 0; j < i; j++) {
                s += a[j] ^ base;
                out[j] += s & 0xFF;
            }
        }
        return s;
    }

    // Butterflies: a span doubling in the outer loop, pairs (k, k + span)
    // in the inner one; `len` may reach past the array's end.
    static void butterflies(double[] d, int len) {
        for (int span = 1; span < len; span <<= 1) {
            double w = 1.0 / span;
            for (int k = 0; k + span < len; k += 2) {
                double a = d[k], b = d[k + span];
                d[k] = a + w * b;
                d[k + span] = a - w * b;
            }
        }
    }

    // Three levels: the innermost runs over a row whose length the middle
    // level chooses; the last rows reach past a short array.
    static long rows(long[] a, int rounds, int n, int grow) {
        long s = 0;
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < n; i++) {
                int len = i + r * grow;
                for (int j = 0; j < len; j++) {
                    s += a[j] * (i + 1);
                    a[j] ^= s >>> 7;
                }
            }
        }
        return s;
    }

    // The caller reports the result or where the exception left the
    // arrays: the elements written up to the faulting iteration.
    static void runPairs(int xs, int vs, int n) {
        double[] x = ramp(xs, 0.25), v = ramp(vs, 0.5);
        try {
            System.out.println("pairs e=" + pairs(x, v, n) + " v=" + hash(v));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("pairs out v=" + hash(v));
        }
    }

    static void runTriangle(int as, int outs, int n) {
        int[] a = new int[as], out = new int[outs];
        for (int i = 0; i < as; i++)
            a[i] = i * 0x9E3779B1;
        try {
            System.out.println("triangle s=" + triangle(a, out, n) + " out=" + java.util.Arrays.hashCode(out));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("triangle out out=" + java.util.Arrays.hashCode(out));
        }
    }

    static void runButterflies(int ds, int len) {
        double[] d = ramp(ds, 0.001);
        try {
            butterflies(d, len);
            System.out.println("butterflies d=" + hash(d));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("butterflies out d=" + hash(d));
        }
    }

    static void runRows(int as, int rounds, int n, int grow) {
        long[] a = new long[as];
        for (int i = 0; i < as; i++)
            a[i] = i * 0x123456789L;
        try {
            System.out.println("rows s=" + rows(a, rounds, n, grow) + " a=" + java.util.Arrays.hashCode(a));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("rows out a=" + java.util.Arrays.hashCode(a));
        }
    }

    public static void main(String[] args) {
        // Each first call hands over early and throws late (or not at all);
        // the calls after it run the compiled method from its entry.
        runPairs(100, 100, 100);
        runPairs(100, 70, 100);
        runPairs(60, 100, 100);
        runPairs(10, 10, 0);
        runTriangle(90, 100, 100);
        runTriangle(100, 100, 100);
        runTriangle(90, 50, 60);
        runButterflies(1024, 1024);
        runButterflies(1023, 1024);
        runButterflies(64, 65);
        runRows(130, 3, 50, 45);
        runRows(200, 3, 50, 45);
        runRows(130, 2, 0, 1);
    }
}
