// Loops whose float and double locals die on the x87 stack: the last read of
// a local may consume its own stack entry (on the top, or exchanged there)
// or pop it as the operation's second operand.  Every value is printed by
// its bits so that -0.0, NaN, infinities and subnormals show (NaN payloads
// are left to the processor: every NaN hashes as the canonical one).
public class X87DyingLocals {
    // Outside strictfp a result may keep the x87 exponent range until it is
    // stored, so the values that reach arithmetic keep every intermediate
    // in the double (float) range; the full edge values (subnormals, MAX,
    // MIN) go to the strict method and to exact work (copies, negation,
    // compares).
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 1.0e-150, 1.0e150, -1.0e150, Double.POSITIVE_INFINITY,
                               Double.NEGATIVE_INFINITY, Double.NaN, 2.5, -7.25, 1.0 / 3.0, 6.0, -0.125, 1.0e-3};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.0e-18f, 1.0e18f, -1.0e18f, Float.POSITIVE_INFINITY,
                              Float.NEGATIVE_INFINITY, Float.NaN, 2.5f, -7.25f, 1.0f / 3.0f, 6.0f, -0.125f, 1.0e-3f};
    static final double[] E = {0.0, -0.0, 1.0, -1.0, 3.0e-320, -4.9e-324, Double.MIN_NORMAL, Double.MAX_VALUE,
                               -Double.MAX_VALUE, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Double.NaN,
                               1.0e308, 1.0e-308, 0.1};
    static double sink;
    static int calls;

    static double twice(double v) {
        calls++;
        return v + v;
    }

    static long mix(long h, double v) { return h * 31 + Double.doubleToLongBits(v); }
    static long mix(long h, float v) { return h * 31 + Float.floatToIntBits(v); }

    // t dies as the first operand, u as the second, w as both (w * w).
    static long firstSecondBoth(double[] a) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double t = a[i] * 2.0;
            double u = a[i + 1] - 1.0;
            double r = t - u;          // t first, u second: both die
            double w = a[i] + 0.25;
            double s = w * w;          // one local, both operands
            double v = a[i + 1] / 3.0;
            double q = s / v;          // v dies as the second operand of a divide
            h = mix(mix(h, r), q);
        }
        return h;
    }

    // The dying local sits below the top when the operation runs: x is
    // made first, y after it, and x + y, x - y, x / y read x from below.
    static long belowTop(double[] a) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double x = a[i] * 1.5;
            double y = a[i + 1] * 0.5;
            double p = y - x;
            double x2 = a[i] + 2.0;
            double y2 = a[i + 1] + 4.0;
            double q = y2 / x2;
            h = mix(mix(h, p), q);
        }
        return h;
    }

    static long floats(float[] a) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            float t = a[i] * 3.0f;
            float u = a[i + 1] + 0.75f;
            float r = u - t;
            float w = a[i] - 2.0f;
            float s = w * w;
            float x = a[i + 1] / 5.0f;
            float y = a[i] * 0.125f;
            float d = y / x;
            h = mix(mix(mix(h, r), s), d);
        }
        return h;
    }

    // Locals dying in compares, and a local kept past the compare.
    static int compares(double[] a) {
        int n = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double x = a[i] - 1.0;
            double y = a[i + 1] + 1.0;
            if (x < y) n += 1;
            double z = a[i] * 2.0;
            if (z >= a[i + 1]) n += 10;
            double k = a[i + 1] * 0.5;
            if (k != k) n += 100;
            if (k == 0.0) n += 1000;
            n += k > 0.0 ? 3 : 5;
        }
        return n;
    }

    static int fcompares(float[] a) {
        int n = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            float x = a[i] - 1.0f;
            float y = a[i + 1] + 1.0f;
            if (x <= y) n++;
            float z = a[i] * a[i + 1];
            n = n * 3 + (z < 0.0f ? 1 : z > 0.0f ? 2 : 0);
        }
        return n;
    }

    // Exact work on the full edge values: copies, negations and compares
    // whose locals die.
    static int edgeCompares(double[] a) {
        int n = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double x = a[i];
            double y = -a[i + 1];
            if (x < y) n += 1;
            if (x == y) n += 2;
            double z = Math.abs(a[i + 1]);
            double w = a[i];
            n = n * 5 + (w > z ? 3 : w == z ? 4 : 0);
            double c = -a[i];
            sink = c;
            n ^= (int) (Double.doubleToLongBits(sink) >>> 32);
        }
        return n;
    }

    // Straight-line code: x dies below y, which is on the top; the
    // subtraction takes x's own entry, exchanged to the top.
    static long straight(double a, double b) {
        double x = a * 3.0;
        double y = b + 1.0;
        double z = x - y;
        double w = y / z;
        return mix(mix(0, z), w);
    }

    // A value made before a call and dying after it; one dying as the
    // call's argument.
    static long acrossCall(double[] a) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double x = a[i] * 0.75;
            double y = a[i + 1] - 0.5;
            double c = twice(y);
            double r = x + c;
            h = mix(h, r);
        }
        return h;
    }

    // Accumulators live out of the loop next to dying temporaries: the
    // loop-carried sums must survive every iteration.
    static long accumulate(double[] a) {
        double sum = 0.0, prod = 1.0, alt = -0.0;
        for (int i = 0; i < a.length; i++) {
            double v = a[i];
            double t = v * 0.5;
            sum += t;
            double u = v - 1.0;
            prod *= u;
            double w = t + u;
            alt = w - alt;
        }
        return mix(mix(mix(0, sum), prod), alt);
    }

    static long faccumulate(float[] a) {
        float sum = 0.0f, max = Float.NEGATIVE_INFINITY, alt = -0.0f;
        for (int i = 0; i < a.length; i++) {
            float v = a[i];
            float t = v * 0.5f;
            sum += t;
            float m = Math.max(max, t);
            max = m;
            float u = v + 1.0f;
            alt = u - alt;
        }
        return mix(mix(mix(0, sum), max), alt);
    }

    // A dying local copied into another (the copy takes its entry), and a
    // dying local stored into an array.
    static long moves(double[] a, double[] out) {
        long h = 0;
        for (int i = 0; i < a.length; i++) {
            double x = a[i] + 1.0;
            double y = x;
            out[i] = y * 2.0;
            double z = a[a.length - 1 - i] - 3.0;
            out[a.length - 1 - i] += z;
        }
        for (int i = 0; i < out.length; i++)
            h = mix(h, out[i]);
        return h;
    }

    // Many live values at once: the stack fills, entries are spilled while
    // others die.
    static long crowd(double[] a) {
        long h = 0;
        for (int i = 0; i + 7 < a.length; i++) {
            double b0 = a[i] + 1, b1 = a[i + 1] + 2, b2 = a[i + 2] + 3, b3 = a[i + 3] + 4;
            double b4 = a[i + 4] + 5, b5 = a[i + 5] + 6, b6 = a[i + 6] + 7, b7 = a[i + 7] + 8;
            double s0 = b0 * b7, s1 = b1 - b6, s2 = b2 / b5, s3 = b3 + b4;
            double r = (s0 - s1) * (s2 + s3);
            h = mix(h, r);
        }
        return h;
    }

    // A local that dies in the try body while the handler reads it.
    static double handler(double[] a, int[] idx) {
        double total = 0.0;
        for (int i = 0; i < idx.length; i++) {
            double v = a[i % a.length] * 2.0;
            try {
                double w = v + 1.0;
                total += w * a[idx[i]];
            } catch (ArrayIndexOutOfBoundsException e) {
                total += v;
            }
        }
        return total;
    }

    strictfp static long strict(double[] a) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double x = a[i] * 1.0e-300;
            double y = a[i + 1] * 1.0e300;
            double r = x * y;
            double s = y / x;
            h = mix(mix(h, r), s);
        }
        return h;
    }

    public static void main(String[] args) {
        double[] out = new double[D.length];
        int[] idx = {0, 3, 99, 5, -1, 7, 16};
        for (int round = 0; round < 3; round++) {
            calls = 0;
            System.out.println("firstSecondBoth " + firstSecondBoth(D));
            System.out.println("belowTop " + belowTop(D));
            System.out.println("floats " + floats(F));
            System.out.println("compares " + compares(D));
            System.out.println("fcompares " + fcompares(F));
            System.out.println("acrossCall " + acrossCall(D) + " " + calls);
            System.out.println("accumulate " + accumulate(D));
            System.out.println("faccumulate " + faccumulate(F));
            java.util.Arrays.fill(out, 0.5);
            System.out.println("moves " + moves(D, out));
            System.out.println("crowd " + crowd(D));
            System.out.println("handler " + Double.doubleToLongBits(handler(D, idx)));
            long st = 0;
            for (int i = 0; i + 1 < D.length; i++)
                st = st * 7 + straight(D[i], D[i + 1]);
            System.out.println("straight " + st);
            System.out.println("edgeCompares " + edgeCompares(E));
            System.out.println("strict " + strict(E));
        }
    }
}
