// Variables updated in place below the x87 top (another value is on the
// top) by a field, static or array element load that folds into the
// operation: each operator, float and double, on the edge values.  The
// loaded value must come from its memory operand, not from the unwritten
// frame slot of the load's temporary.
public class X87InPlaceFold {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                               Double.MIN_VALUE, -Double.MIN_VALUE, 2.2250738585072014E-308, 1.0000000000000002, 0.1,
                               3.0, 1e-300};
    // Second operands of the quotients: no value so small that a quotient
    // leaves the double (float) range, which outside strictfp code the
    // x87's wider exponent may keep.
    static final double[] DN = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                                1.0000000000000002, 0.1, 3.0};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                              Float.MIN_VALUE, -Float.MIN_VALUE, 1.17549435E-38f, 1.0000001f, 0.1f, 3.0f, 1e-30f};
    static final float[] FN = {0.0f, -0.0f, 1.0f, -1.0f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                               1.0000001f, 0.1f, 3.0f};
    static double sd = 0.1;
    static float sf = 0.1f;
    double id = 3.0;
    float iff = 3.0f;

    // (NaN bits are canonical: which NaN an operation passes on is not fixed.)
    static long h;
    static void mix(double v) { h = h * 31 + Double.doubleToLongBits(v); }
    static void mix(float v) { h = h * 31 + Float.floatToIntBits(v); }

    // y[i] is stored and read again while its value is still on the top.
    static double axpy(double[] x, double[] y, double s) {
        double sum = 0;
        for (int i = 0; i < x.length; i++) { y[i] = y[i] * s + x[i]; sum += y[i]; }
        return sum;
    }

    static float axpyF(float[] x, float[] y, float s) {
        float sum = 0;
        for (int i = 0; i < x.length; i++) { y[i] = y[i] * s + x[i]; sum += y[i]; }
        return sum;
    }

    // Two and three accumulators: each update finds the others above it.
    static double dOps(double[] a, double[] b, X87InPlaceFold o) {
        double p = 0, q = 1, r = 2, t = 5;
        for (int i = 0; i < b.length; i++) {
            p += a[i]; q -= b[i]; r *= sd; t /= o.id;
            p -= b[i]; q += a[i]; r = a[i] - r; t = b[i] / t;
            mix(p); mix(q); mix(r); mix(t);
        }
        return p + q + r + t;
    }

    static float fOps(float[] a, float[] b, X87InPlaceFold o) {
        float p = 0, q = 1, r = 2, t = 5;
        for (int i = 0; i < b.length; i++) {
            p += a[i]; q -= b[i]; r *= sf; t /= o.iff;
            p -= b[i]; q += a[i]; r = a[i] - r; t = b[i] / t;
            mix(p); mix(q); mix(r); mix(t);
        }
        return p + q + r + t;
    }

    // The accumulator below a value that lives on (a computed element).
    static double under(double[] a, double s) {
        double sum = 0, prod = 1;
        for (int i = 1; i < a.length; i++) {
            double v = a[i - 1] * s;
            a[i - 1] = v;
            sum += a[i];
            prod *= a[i - 1];
            mix(v);
        }
        return sum + prod;
    }

    // Eight variables fill the x87 stack: bringing the folded load in gives
    // up an entry first.
    static double full(double[] y, X87InPlaceFold o, double s) {
        double a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, m = 8;
        for (int i = 0; i < y.length; i++) {
            y[i] = y[i] * s + a;
            a += y[i]; b -= o.id; c += sd; d += y[i]; e -= y[i]; f += o.id; g -= sd; m += y[i];
            y[i] = m * s;
            a -= y[i]; m += y[i];
        }
        return a + b + c + d + e + f + g + m;
    }

    public static void main(String[] args) {
        X87InPlaceFold o = new X87InPlaceFold();
        for (int round = 0; round < 3; round++) {
            h = 0;
            double[] dy = D.clone();
            double[] dx = new double[D.length];
            for (int i = 0; i < D.length; i++) dx[i] = D[D.length - 1 - i];
            mix(axpy(dx, dy, 0.5)); mix(axpy(dy, dx, -3.0));
            float[] fy = F.clone();
            float[] fx = new float[F.length];
            for (int i = 0; i < F.length; i++) fx[i] = F[F.length - 1 - i];
            mix(axpyF(fx, fy, 0.5f)); mix(axpyF(fy, fx, -3.0f));
            System.out.println("axpy " + Long.toHexString(h));
            for (int k = 0; k < D.length; k++) {
                h = 0;
                double[] a = D.clone(), b = DN.clone();
                a[0] = D[k];
                b[b.length - 1] = DN[k % DN.length];
                mix(dOps(a, b, o));
                float[] fa = F.clone(), fb = FN.clone();
                fa[0] = F[k];
                fb[fb.length - 1] = FN[k % FN.length];
                mix(fOps(fa, fb, o));
                mix(under(a, D[k]));
                mix(full(a, o, DN[k % DN.length]));
                System.out.println(k + " " + Long.toHexString(h));
            }
            o.id = -o.id; o.iff = -o.iff; sd = -sd; sf = -sf;
        }
    }
}
