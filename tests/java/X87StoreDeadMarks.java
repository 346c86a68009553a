// Float and double locals whose last read before a new value is an
// element, field or static store, in straight-line code that goes on after
// the store: the local written again and read after the store, and int
// locals read beside it.  Edge values of double and float throughout; a
// value that is read again after its store is a sum of an edge value and a
// constant, not a product or quotient: one that falls subnormal or
// overflows may stay in its x87 register with the wider exponent in code
// that is not FP-strict, and the later operation then rounds differently.
public class X87StoreDeadMarks {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                               Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE, -Double.MAX_VALUE,
                               2.2250738585072014E-308, 1e-160, 0.1, 3.0, 1e300};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                              Float.MIN_VALUE, -Float.MIN_VALUE, Float.MAX_VALUE, 1.17549435E-38f, 0.1f, 3.0f, 1e30f};

    static long h;
    static void mix(double v) { h = h * 31 + Double.doubleToRawLongBits(v); }
    static void mix(float v) { h = h * 31 + Float.floatToRawIntBits(v); }
    static void mix(double[] a) { for (double v : a) mix(v); }
    static void mix(float[] a) { for (float v : a) mix(v); }

    double f;
    static float sf;
    static double sd;

    // t is stored, then written again and stored again; n is read after.
    static double redefined(double[] a, double[] out, int i) {
        double t = a[i] + 0.5;
        out[0] = t;
        int n = i + 1;
        t = a[n % a.length] - t;
        out[1] = t;
        out[2] = a[i] * 2.0 + n;
        return out[1] + n;
    }

    static float floats(float[] a, float[] out, int k) {
        float x = a[k] * a[k];
        out[0] = x;
        int j = (k + 3) % a.length;
        float y = a[j] - 3.0f;
        out[1] = y;
        x = y + j;
        out[2] = x;
        return x * y;
    }

    // Field and static stores of values dying there, mixed widths.
    void fields(double[] a, float[] b, int i) {
        double t = a[i] + 1.0;
        f = t;
        float u = b[i % b.length] + 0.5f;
        sf = u;
        t = a[(i + 1) % a.length] * a[i];
        sd = t;
        u = (float) t - u;
        sf = u;
    }

    public static void main(String[] args) {
        for (int round = 0; round < 3; round++) {
            h = 0;
            double[] out = new double[3];
            for (int i = 0; i < D.length; i++) {
                mix(redefined(D, out, i));
                mix(out);
            }
            System.out.println("redefined " + Long.toHexString(h));
            h = 0;
            float[] fo = new float[3];
            for (int k = 0; k < F.length; k++) {
                mix(floats(F, fo, k));
                mix(fo);
            }
            System.out.println("floats " + Long.toHexString(h));
            h = 0;
            X87StoreDeadMarks o = new X87StoreDeadMarks();
            for (int i = 0; i < D.length; i++) {
                o.fields(D, F, i);
                mix(o.f);
                mix(sf);
                mix(sd);
            }
            System.out.println("fields " + Long.toHexString(h));
        }
    }
}
