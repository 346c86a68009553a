// Accumulations s = s op (a[i] * b[i]) and s = (a[i] * b[i]) op s whose
// operation is followed by the store back into s, the accumulator held in
// an x87 register below the product: the operation pops the product into
// the accumulator's own entry (faddp st(1),st; fsubrp, fdivp ...) instead of
// computing on the top and popping the result into the entry after.  Values
// are printed by their bits (every NaN hashes as the canonical one).
public class X87PopIntoLocal {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -7.25, 1.0 / 3.0, 1.0e-3, 1234.5,
                               Double.POSITIVE_INFINITY, 2.0, -0.75, 1.0e10, 0.125, -3.5, 10.0, 0.2, 6.5};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.5f, 0.1f, 3.0f, 1.0f / 3.0f, -2.5f, Float.NaN, 7.0f, 0.25f,
                              1.0e-3f, 5.5f, -0.375f, 12.0f, 0.2f, -6.0f};

    static long mix(long h, double v) { return h * 31 + Double.doubleToLongBits(v); }
    static long mix(long h, float v) { return h * 31 + Float.floatToIntBits(v); }

    static double dot(double[] a, double[] b, int n) {
        double s = 0;
        for (int i = 0; i < n; i++) s += a[i] * b[i];
        return s;
    }

    // The product first, the accumulator second.
    static double dotSwapped(double[] a, double[] b, int n) {
        double s = 0.5;
        for (int i = 0; i < n; i++) s = a[i] * b[i] + s;
        return s;
    }

    static double diffs(double[] a, double[] b, int n) {
        double s = 1;
        for (int i = 0; i < n; i++) s -= a[i] * b[i];
        return s;
    }

    static double diffsReversed(double[] a, double[] b, int n) {
        double s = 1;
        for (int i = 0; i < n; i++) s = a[i] * b[i] - s;
        return s;
    }

    static double quotients(double[] a, double[] b, int n) {
        double s = 1, t = 3;
        for (int i = 0; i < n; i++) {
            s = s / (a[i] + b[i]);
            t = (a[i] - b[i]) / t;
        }
        return s + t * 1024;
    }

    static double products(double[] a, double[] b, int n) {
        double s = 1;
        for (int i = 0; i < n; i++) s *= a[i] + b[i];
        return s;
    }

    // Two accumulators: the first is two entries below the product.
    static double two(double[] a, double[] b, int n) {
        double s = 0, t = 0;
        for (int i = 0; i < n; i++) {
            t += b[i];
            s += a[i] * b[i];
        }
        return s - t;
    }

    static float dotF(float[] a, float[] b, int n) {
        float s = 0;
        for (int i = 0; i < n; i++) s += a[i] * b[i];
        return s;
    }

    static float diffsF(float[] a, float[] b, int n) {
        float s = 1;
        for (int i = 0; i < n; i++) s = a[i] * b[i] - s;
        return s;
    }

    public static void main(String[] args) {
        long h = 0;
        for (int k = 0; k < D.length; k++) {
            double[] a = new double[5], b = new double[5];
            for (int i = 0; i < 5; i++) {
                a[i] = D[(k + i * 4) % D.length];
                b[i] = (k + i) % 3 == 0 ? D[(k * 7 + i * 3) % D.length] : i - 1.5;
            }
            double[] r = {dot(a, b, 5), dotSwapped(a, b, 5), diffs(a, b, 5), diffsReversed(a, b, 5),
                          quotients(a, b, 5), products(a, b, 5), two(a, b, 5)};
            for (double v : r) h = mix(h, v);
            System.out.println("d " + k + ": " + java.util.Arrays.toString(r));
        }
        for (int k = 0; k < F.length; k++) {
            float[] a = new float[4], b = new float[4];
            for (int i = 0; i < 4; i++) {
                a[i] = F[(k + i * 3) % F.length];
                b[i] = F[(k * 5 + i * 7) % F.length] + 0.5f * i;
            }
            float p = dotF(a, b, 4), q = diffsF(a, b, 4);
            h = mix(mix(h, p), q);
            System.out.println("f " + k + ": " + p + " " + q);
        }
        System.out.println("hash " + h);
    }
}
