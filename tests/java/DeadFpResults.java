// Floating-point work whose results nobody reads: a call made only for its
// side effects (or for nothing), inlined into a loop, leaves loads whose
// values are never used.  Every loop must still run its bounds and null
// checks, and nothing may be left behind on the x87 stack.
public class DeadFpResults {
    static final double[] DE = {0d, -0d, 1d};
    static final double[] DX = {Double.NaN, Double.MIN_VALUE, -Double.MAX_VALUE};
    static final float[] FE = {0f, -0f, 1f};
    static final float[] FX = {Float.NaN, Float.MIN_VALUE, -Float.MAX_VALUE};

    static double dRunning(double k, double[] v) {
        double s = 0;
        for (int i = 0; i < v.length; i++) {
            double t = s + v[i];
            s = k - t;
            double u = v[i] - s;
            s = u / k - s;
        }
        return s;
    }

    static float fRunning(float k, float[] v) {
        float s = 0;
        for (int i = 0; i < v.length; i++) {
            float t = s + v[i];
            s = k - t;
            float u = v[i] - s;
            s = u / k - s;
        }
        return s;
    }

    // Products and sums whose value is dropped, beside an element store
    // that is kept.
    static void scaleInto(double[] a, double[] out, double f) {
        for (int i = 0; i < a.length; i++) {
            double dead = a[i] * f + a[i];
            out[i] = a[i] - f;
        }
    }

    // A checked read whose value is dropped must still throw.
    static int probe(double[] a, float[] b, int i) {
        try {
            double x = a[i] * 2.0;
            float y = b[i] + 1f;
            return 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            return -1;
        } catch (NullPointerException e) {
            return -2;
        }
    }

    // The loops of a call whose result is dropped keep their element
    // loads (for the bounds checks) with nothing reading the values.
    public static void main(String[] args) {
        int n = DE.length;
        double[] ux = {3, 0.1, 2, 5};
        float[] vx = {3, 0.1f, 2, 5};
        for (int rep = 0; rep < 30; rep++) {
            dRunning(1.25, ux);
            fRunning(1.25f, vx);
        }
        for (int i = 0; i < n; i++) {
            System.out.println(dRunning(DE[i], ux));
            System.out.println(fRunning(FE[i], vx));
        }
        others();
    }

    static void others() {
        int n = DE.length;
        double[] ux = {3, 0.1, -0d, 1e308, 1e308, Double.MIN_VALUE, 1, Double.NaN, 2, 5};
        float[] vx = {3, 0.1f, -0f, 3e38f, 3e38f, Float.MIN_VALUE, 1, Float.NaN, 2, 5};
        for (int rep = 0; rep < 300; rep++) {
            dRunning(1.25, ux);
            fRunning(1.25f, vx);
        }
        for (int i = 0; i < n; i++) {
            System.out.println("d " + i + " " + Double.doubleToLongBits(dRunning(DX[i], ux)));
            System.out.println("f " + i + " " + Float.floatToIntBits(fRunning(FX[i], vx)));
        }
        double[] out = new double[ux.length];
        for (int rep = 0; rep < 3000; rep++)
            scaleInto(ux, out, DE[rep % n]);
        long h = 0;
        for (int i = 0; i < out.length; i++)
            h = h * 31 + Double.doubleToLongBits(out[i]);
        System.out.println("scale " + h);
        int sum = 0;
        for (int rep = 0; rep < 3000; rep++)
            sum += probe(ux, vx, rep % 12) + probe(rep % 7 == 0 ? null : ux, vx, 1);
        System.out.println("probe " + sum);
        try {
            dRunning(1.0, null);
        } catch (NullPointerException e) {
            System.out.println("null array");
        }
    }
}
