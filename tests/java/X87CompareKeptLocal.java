// A compare that reads its second operand from the x87 register of a value
// the method computed (an array element read twice, held in one register),
// then branches to a join that reads that value again.  The register is only
// read by the compare: it must still be stored before the block gives it up.
public class X87CompareKeptLocal {
    static double[] da = new double[16];
    static float[] fa = new float[16];
    static double sd = 2.5e9;
    static float sf = 2.5e9f;

    static double clamp(double v) {
        if (v != v) return 0.25;
        if (v > 1e10 || v < -1e10) return v > 0 ? 9.5e9 : -9.5e9;
        if (v < 1e-10 && v > -1e-10) return v == 0.0 ? v : 0.0;
        return v;
    }

    static float clamp(float v) {
        if (v != v) return 0.25f;
        if (v > 1e10f || v < -1e10f) return v > 0 ? 9.5e9f : -9.5e9f;
        if (v < 1e-10f && v > -1e-10f) return v == 0.0f ? v : 0.0f;
        return v;
    }

    // Each fills out[k] for every k: the loop keeps the shape when the
    // method compiles on its own as well as when it is inlined.
    static void ratio(double p, double[] out) {
        for (int k = 0; k < 16; k++) {
            double q = clamp(((sd % p) > da[k] ? p : -1e-6) + p);
            out[k] = clamp(da[k] / q);
        }
    }

    static void ratioLe(double p, double[] out) {
        for (int k = 0; k < 16; k++) {
            double q = clamp(((sd % p) <= da[k] ? p : -1e-6) + p);
            out[k] = clamp(da[k] / q);
        }
    }

    static void ratio(float p, float[] out) {
        for (int k = 0; k < 16; k++) {
            float q = clamp(((sf % p) < fa[k] ? p : -1e-6f) + p);
            out[k] = clamp(fa[k] / q);
        }
    }

    static void ratioNe(float p, float[] out) {
        for (int k = 0; k < 16; k++) {
            float q = clamp(((sf % p) != fa[k] ? p : -1e-6f) + p);
            out[k] = clamp(fa[k] / q);
        }
    }

    public static void main(String[] args) {
        for (int k = 0; k < 16; k++) {
            da[k] = k / 3.0;
            fa[k] = k * 0.75f;
        }
        da[13] = Double.NaN;
        da[14] = -0.0;
        da[15] = Double.MIN_VALUE;
        fa[13] = Float.NaN;
        fa[14] = -0.0f;
        fa[15] = Float.MAX_VALUE;
        double[] ps = {-1e-6, -2.75, 0.5, 1e-6, 3.0, -0.0, Double.NaN, Double.POSITIVE_INFINITY, 1e11};
        double[] d1 = new double[16], d2 = new double[16];
        float[] f1 = new float[16], f2 = new float[16];
        long dsum = 0, fsum = 0;
        for (int round = 0; round < 300; round++) {
            for (double p : ps) {
                ratio(p, d1);
                ratioLe(p, d2);
                ratio((float) p, f1);
                ratioNe((float) p, f2);
                for (int k = 0; k < 16; k++) {
                    long b1 = Double.doubleToRawLongBits(d1[k]), b2 = Double.doubleToRawLongBits(d2[k]);
                    int c1 = Float.floatToRawIntBits(f1[k]), c2 = Float.floatToRawIntBits(f2[k]);
                    if (round == 0 && (k < 3 || k > 12))
                        System.out.println(p + " " + k + ": " + b1 + " " + b2 + " " + c1 + " " + c2);
                    dsum = dsum * 31 + b1 + b2;
                    fsum = fsum * 31 + c1 + c2;
                }
            }
        }
        System.out.println("sums " + dsum + " " + fsum);
    }
}
