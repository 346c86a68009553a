// The Math functions compiled code replaces by x87 sequences or run-time
// routines (abs, max, min, sqrt, floor, ceil, rint, sin, cos, exp, log,
// pow) and the StrictMath ones it calls directly, at the special values of
// Java's rules: signed zeros, infinities, NaN, subnormals, values one ulp
// below 1, odd and even integral exponents.  Exact results print as bits;
// the transcendental results that may differ by an ulp print whether they
// lie within one ulp of StrictMath's (computed first, so that the Math
// result is compared while still on the x87 stack: it must be a double
// there too).  The tables run many rounds, so that at the default threshold
// the helpers compile (and the loops continue compiled) while the rounds go
// on; every round must give what the first gave.
public class MathSpecialValues {
    static final double U = 0.9999999999999999;   // 1 - ulp
    static final double[] X = {0.0, -0.0, Double.MIN_VALUE, -Double.MIN_VALUE, Double.MIN_NORMAL,
        -Double.MIN_NORMAL, 2.225073858507201E-308, U, -U, 1.0, -1.0, 1.0000000000000002, -1.0000000000000002,
        0.5, -0.5, 0.49999999999999994, -0.49999999999999994, 0.7, -0.7, 1.5, -1.5, 2.5, -2.5, 2.0, -2.0,
        3.0, -3.0, 1e-300, -1e-300, 4503599627370497.0, -4503599627370497.0, 9007199254740993.0,
        1e300, -1e300, Double.MAX_VALUE, -Double.MAX_VALUE, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, Double.NaN, 709.5, -745.5, 100.0};
    static final double[] Y = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, 0.5, -0.5, 2147483649.0,
        9007199254740991.0, 9007199254740992.0, -9007199254740991.0, 1e300, -1e300, 1.5, 18.0,
        Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Double.NaN, Double.MIN_VALUE};
    static final float[] F = {0.0f, -0.0f, Float.MIN_VALUE, -Float.MIN_VALUE, 1.0f, -1.0f, 2.5f,
        Float.MAX_VALUE, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, Float.NaN};

    static double ceil(double x) { return Math.ceil(x); }
    static double floor(double x) { return Math.floor(x); }
    static double rint(double x) { return Math.rint(x); }
    static double abs(double x) { return Math.abs(x); }
    static double sqrt(double x) { return Math.sqrt(x); }
    static double max(double x, double y) { return Math.max(x, y); }
    static double min(double x, double y) { return Math.min(x, y); }
    static float max(float x, float y) { return Math.max(x, y); }
    static float min(float x, float y) { return Math.min(x, y); }
    static float abs(float x) { return Math.abs(x); }

    static long bits(double d) { return Double.doubleToLongBits(d); }

    // Within one ulp of the reference r (computed before m), and a double:
    // the difference is a whole or half multiple of the ulp.
    static long near(double m, double r) {
        if (m != m || r != r)
            return (m != m) == (r != r) ? 1 : 0;
        if (m == r)
            return 1;
        double k = (m - r) / Math.ulp(r);
        return k == 1 || k == -1 || k == 0.5 || k == -0.5 ? 1 : 0;
    }

    // sin, cos, exp and log: the result's bits where Java's rules fix them,
    // else 3 within an ulp, 2 not (no result has those bits).
    static long sin(double x) {
        double r = StrictMath.sin(x);
        if (x == 0 || Double.isInfinite(x) || x != x)
            return bits(Math.sin(x));
        return 2 + near(Math.sin(x), r);
    }
    static long cos(double x) {
        double r = StrictMath.cos(x);
        if (Double.isInfinite(x) || x != x)
            return bits(Math.cos(x));
        return 2 + near(Math.cos(x), r);
    }
    static long exp(double x) {
        double r = StrictMath.exp(x);
        if (x == 0 || Double.isInfinite(x) || x != x || x > 710 || x < -746)
            return bits(Math.exp(x));
        return 2 + near(Math.exp(x), r);
    }
    static long log(double x) {
        double r = StrictMath.log(x);
        if (x <= 0 || x == 1 || Double.isInfinite(x) || x != x)
            return bits(Math.log(x));
        return 2 + near(Math.log(x), r);
    }

    static boolean integral(double v) { return v == Math.rint(v) && !Double.isInfinite(v); }

    // pow: the bits where the rules fix the result (a special operand, |x| =
    // 1, y = 1, an integral power a double holds exactly, an overflow or an
    // underflow to zero), else whether it is within an ulp.
    static long pow(double x, double y) {
        double r = StrictMath.pow(x, y);
        boolean fixed = x != x || y != y || x == 0 || y == 0 || y == 1 || Math.abs(x) == 1
            || Double.isInfinite(x) || Double.isInfinite(y) || r == 0 || Double.isInfinite(r)
            || (integral(x) && integral(y) && y > 0 && Math.abs(r) <= 9007199254740992.0)
            || ((Math.abs(x) == 2 || Math.abs(x) == 0.5) && integral(y) && Math.abs(y) < 1000);
        if (fixed)
            return bits(Math.pow(x, y));
        return 2 + near(Math.pow(x, y), r);
    }

    static final String[] UNARY = {"ceil", "floor", "rint", "abs", "sqrt", "sin", "cos", "exp", "log", "strict"};

    static int unaries(long[] out) {
        int n = 0;
        for (int i = 0; i < X.length; i++) {
            double x = X[i];
            out[n++] = bits(ceil(x));
            out[n++] = bits(floor(x));
            out[n++] = bits(rint(x));
            out[n++] = bits(abs(x));
            out[n++] = bits(sqrt(x));
            out[n++] = sin(x);
            out[n++] = cos(x);
            out[n++] = exp(x);
            out[n++] = log(x);
            // StrictMath, which compiled code calls directly.
            out[n++] = bits(StrictMath.ceil(x)) ^ bits(StrictMath.floor(x)) * 3 ^ bits(StrictMath.rint(x)) * 5
                ^ bits(StrictMath.sqrt(x)) * 7 ^ bits(StrictMath.abs(x)) * 11;
        }
        return n;
    }

    static int binaries(long[] out) {
        int n = 0;
        for (int i = 0; i < X.length; i++) {
            for (int j = 0; j < Y.length; j++) {
                double x = X[i], y = Y[j];
                out[n++] = pow(x, y);
                out[n++] = bits(max(x, y)) * 31 + bits(min(x, y));
                out[n++] = bits(max(y, x)) * 31 + bits(min(y, x));
                // atan2 where its rules fix the result (a zero, infinite or
                // NaN operand); the remainder is always exact.
                boolean fixed = x == 0 || y == 0 || Double.isInfinite(x) || Double.isInfinite(y) || x != x || y != y;
                out[n++] = (fixed ? bits(StrictMath.atan2(x, y)) * 31 : 0) + bits(StrictMath.IEEEremainder(x, y));
            }
        }
        for (int i = 0; i < F.length; i++) {
            for (int j = 0; j < F.length; j++)
                out[n++] = (long) Float.floatToIntBits(max(F[i], F[j])) << 32
                    | Float.floatToIntBits(min(F[i], F[j])) & 0xFFFFFFFFL;
            out[n++] = Float.floatToIntBits(abs(F[i]));
        }
        int[] ints = {0, -1, 7, Integer.MIN_VALUE, Integer.MAX_VALUE};
        long[] longs = {0L, -1L, 7L, Long.MIN_VALUE, Long.MAX_VALUE};
        for (int i = 0; i < ints.length; i++) {
            out[n++] = Math.abs(ints[i]) + 31L * Math.abs(longs[i]);
            for (int j = 0; j < ints.length; j++)
                out[n++] = Math.max(ints[i], ints[j]) + 31L * Math.min(ints[i], ints[j]) + Math.max(longs[i], longs[j])
                    - 7 * Math.min(longs[i], longs[j]);
        }
        return n;
    }

    static String hex(long v) { return v == 2 ? "off" : v == 3 ? "ok" : Long.toHexString(v); }

    public static void main(String[] args) {
        long[] first = new long[8192], now = new long[8192], bin = new long[8192];
        int n = 0, m = 0;
        for (int r = 0; r < 60; r++) {
            n = unaries(now);
            m = binaries(bin);
            System.arraycopy(bin, 0, now, n, m);
            if (r == 0) {
                System.arraycopy(now, 0, first, 0, n + m);
                continue;
            }
            for (int i = 0; i < n + m; i++) {
                if (now[i] != first[i]) {
                    System.out.println("round " + r + " entry " + i + ": " + hex(now[i]) + ", first " + hex(first[i]));
                    break;
                }
            }
        }
        for (int i = 0; i < X.length; i++) {
            StringBuilder sb = new StringBuilder(Long.toHexString(bits(X[i])));
            for (int k = 0; k < UNARY.length; k++)
                sb.append(' ').append(UNARY[k]).append(' ').append(hex(first[i * UNARY.length + k]));
            System.out.println(sb);
        }
        for (int i = 0; i < X.length; i++) {
            StringBuilder sb = new StringBuilder("pow " + Long.toHexString(bits(X[i])) + ":");
            for (int j = 0; j < Y.length; j++)
                sb.append(' ').append(hex(first[n + (i * Y.length + j) * 4]));
            System.out.println(sb);
        }
        long h = 0;
        for (int i = n; i < n + m; i++)
            h = h * 1000003 + first[i];
        System.out.println("binary " + m + " " + Long.toHexString(h));
        System.out.println("ceil(-(1-ulp)) " + Math.ceil(-U) + " pow(-0.0, 3.0) " + Math.pow(-0.0, 3.0)
            + " pow(-0.0, 4.0) " + Math.pow(-0.0, 4.0) + " pow(-2, 3) " + Math.pow(-2.0, 3.0));
    }
}
