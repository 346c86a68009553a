// Sums, differences, products and quotients beyond the double (float) range
// are infinite at once, also when the result stays in an x87 register (a
// cached local or an operand-stack value) and is read again by another
// operation or a compare: the x87's wider exponent range would keep such a
// value finite (1e200 * 1e200 * 1e-300 would come out 1e100).  The class is
// strictfp: outside FP-strict code Java allows the wider exponent for such
// intermediates, so only strict code must give these values.  No method
// holds a constant at the double or float limits (the limits are read from
// arrays): such a constant makes the compiler round every result of its
// method.  The loops run long enough to continue compiled by the transfer
// at the default threshold.
public strictfp class X87RangeLocals {
    static final double[] LIM = {Double.MAX_VALUE, Math.ulp(Double.MAX_VALUE)};
    static final float[] FLIM = {Float.MAX_VALUE, Math.ulp(Float.MAX_VALUE)};

    // A complex rotation in place: both products of each sum overflow, and
    // their difference is Infinity - Infinity.
    static void tr(double[] d, double wr, double wi, int n) {
        for (int j = 0; j + 1 < n; j += 2) {
            double tr = wr * d[j] - wi * d[j + 1];
            double ti = wr * d[j + 1] + wi * d[j];
            d[j] = tr;
            d[j + 1] = ti;
        }
    }

    static double chain(double a, double b, double c) { double p = a * b; double q = p * c; return q; }
    static double mulDiv(double x, double y, double z) { return x * y / z; }
    static double sumDiff(double a, double b) { double s = a + b; return s - b; }
    static double mul(double a, double b) { return a * b; }
    static double add(double a, double b) { return a + b; }

    // Through inlined callees: the callee's result is an operand-stack value
    // or a local of the caller.
    static double inlined(double a, double b, double c) {
        double p = mul(a, b);
        double q = mul(p, c);
        return add(q, mul(mul(a, b), c)) + add(add(a, a), -a);
    }

    // The rows of one (a, b, c): a*b overflows, or underflows, or just fits.
    static String row(double a, double b, double c) {
        double m = LIM[0];
        double p = a * b;
        boolean over = p > m;          // an overflowed product against MAX_VALUE read from an array
        boolean eq = a * b == m;
        double q = p * c;
        double r = q - p;              // Infinity - Infinity
        return chain(a, b, c) + " " + mulDiv(a, b, c) + " " + sumDiff(a, b) + " " + inlined(a, b, c) + " " + over
            + " " + eq + " " + q + " " + r + " " + (p * c > m) + " " + (a + b > m) + " " + (int) (p * c) + " "
            + (long) (a * b * c);
    }

    // MAX_VALUE + ulp/2 rounds to infinity (the significand of MAX_VALUE is
    // odd), MAX_VALUE + ulp/4 and MAX_VALUE * 1.0 to MAX_VALUE.
    static String justFits(double one, double half, double quarter) {
        double m = LIM[0], u = LIM[1];
        double a = m * one;
        double b = m + u * half;
        double c = m + u * quarter;
        double d = a + u * half - m;
        double e = c - m;
        double f = -m - u * half + m;
        return a + " " + b + " " + c + " " + d + " " + e + " " + f + " " + (b > m) + " " + (c > m) + " " + (b - m)
            + " " + (m * one + m * one - m);
    }

    // A local kept across the iterations: it overflows on the way up and
    // must stay infinite on the way down.
    static String upDown(double up, double down, int n) {
        double acc = 1;
        for (int i = 0; i < n; i++)
            acc = acc * up;
        double mid = acc;
        for (int i = 0; i < n; i++)
            acc = acc * down;
        double s = 0, t = LIM[0] / 2;
        for (int i = 0; i < 4; i++)
            s = s + t;
        return acc + " " + mid + " " + (s - t * 3);
    }

    // Many rounds of the shapes, hashed: the loop continues compiled.
    static long sweep(double[] a, double[] b, double[] c, int rounds) {
        long h = 0;
        double m = LIM[0];
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < a.length; i++) {
                double x = a[i], y = b[i], z = c[i];
                double p = x * y;
                double q = p * z;
                h = h * 31 + Double.doubleToLongBits(q);
                h = h * 31 + Double.doubleToLongBits(p - x * y);
                h = h * 31 + Double.doubleToLongBits((x + y) - y);
                h = h * 31 + Double.doubleToLongBits(x * y / z);
                h = h * 31 + (p > m ? 1 : 0) + (x * y < -m ? 2 : 0);
            }
        }
        return h;
    }

    // Floats, in methods with floats only.
    static float fchain(float a, float b, float c) { float p = a * b; float q = p * c; return q; }

    static String frow(float a, float b, float c) {
        float m = FLIM[0];
        float p = a * b;
        float q = p * c;
        float s = a + b;
        float t = s - b;
        return fchain(a, b, c) + " " + q + " " + (q - p) + " " + t + " " + (p > m) + " " + (a * b / c) + " "
            + (int) (p * c) + " " + ((a * b) * c == q);
    }

    static int fsweep(float[] a, float[] b, float[] c, int rounds) {
        int h = 0;
        float m = FLIM[0];
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < a.length; i++) {
                float x = a[i], y = b[i], z = c[i];
                float p = x * y;
                float q = p * z;
                h = h * 31 + Float.floatToIntBits(q);
                h = h * 31 + Float.floatToIntBits((x + y) - y);
                h = h * 31 + Float.floatToIntBits(x * y / z);
                h = h * 31 + (p > m ? 1 : 0);
            }
        }
        return h;
    }

    static final double[] A = {1e200, -1e200, 1e-200, 1e300, 1e308, 1.5, 0.0, -0.0, 1e154, 3e-160, 1e-300};
    static final double[] B = {1e200, 1e200, 1e-200, 1e10, 10, 2.5, 1e300, 1e308, 1e155, 3e-160, 1e-30};
    static final double[] C = {1e-300, 1e-300, 1e300, 1e-20, 0.1, 4, 1e10, -1, 1e-10, 1e300, 1e300};
    static final float[] FA = {1e30f, -1e30f, 1e-30f, 3e38f, 1.5f, 1e-20f, 0.0f, 4097f, 1e20f};
    static final float[] FB = {1e30f, 1e30f, 1e-20f, 10f, 2.5f, 1e-20f, -3e38f, 4097f, 1e19f};
    static final float[] FC = {1e-30f, 1e-30f, 1e10f, 0.1f, 4f, 1e30f, 1e30f, 1f, 1e-19f};

    public static void main(String[] args) {
        double[] d = new double[8];
        java.util.Arrays.fill(d, 1e200);
        tr(d, 1e200, 1e200, d.length);
        System.out.println(d[0] + " " + d[1] + " " + d[6] + " " + d[7]);
        java.util.Arrays.fill(d, 1e200);
        tr(d, 1e200, -1e200, d.length);
        System.out.println(d[0] + " " + d[1]);
        System.out.println(chain(1e200, 1e200, 1e-300) + " " + chain(-1e200, 1e200, 1e-300) + " "
            + chain(1e-200, 1e-200, 1e300) + " " + chain(1e300, 1e10, 1e-20));
        for (int i = 0; i < A.length; i++)
            System.out.println(row(A[i], B[i], C[i]));
        System.out.println(justFits(1.0, 0.5, 0.25));
        System.out.println(upDown(10, 0.1, 400) + " " + upDown(1e-10, 1e10, 40) + " " + upDown(2, 0.5, 1100));
        System.out.println(sweep(A, B, C, 2000));
        for (int i = 0; i < FA.length; i++)
            System.out.println(frow(FA[i], FB[i], FC[i]));
        System.out.println(fsweep(FA, FB, FC, 2000));
        // The rotation many times, so that its loop continues compiled.
        long h = 0;
        for (int r = 0; r < 3000; r++) {
            d = new double[] {1e200, 1e200, 1e100, -1e100, 1e300, 1e-300, 0.5, 0.25};
            tr(d, 1e200, r % 2 == 0 ? 1e200 : 1e-200, d.length);
            for (int i = 0; i < d.length; i++)
                h = h * 31 + Double.doubleToLongBits(d[i]);
        }
        System.out.println(h);
    }
}
