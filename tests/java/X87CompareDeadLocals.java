// A helper whose compares inline twice into one method: the first copy's
// locals are dead on the x87 stack when its result is compared, and the
// second copy writes the same locals again.
public class X87CompareDeadLocals {
    static float[] fa = new float[16];
    static double[] da = new double[16];
    static float g = 5.0f, sf;
    static double gd = 5.0, sd;

    static float clamp(float v) {
        if (v != v) return 0.25f;
        if (v > 1e10f || v < -1e10f) return v > 0 ? 9.5e9f : -9.5e9f;
        return v;
    }

    static double clamp(double v) {
        if (v != v) return 0.25;
        if (v > 1e10 || v < -1e10) return v > 0 ? 9.5e9 : -9.5e9;
        return v;
    }

    // The self call keeps these out of their callers.
    static void pickConst(int depth) {
        sf = clamp(8.1e-5f) > 1e6f ? g : Math.abs(clamp(0.0f - fa[5]));
        if (depth > 0) pickConst(depth - 1);
    }

    static void pick(float a, int depth) {
        sf = clamp(a) > 1e6f ? g : Math.abs(clamp(0.0f - fa[5]));
        if (depth > 0) pick(a, depth - 1);
    }

    static void pick(double a, int depth) {
        sd = clamp(a) <= 1e6 ? Math.abs(clamp(0.0 - da[7])) : gd;
        if (depth > 0) pick(a, depth - 1);
    }

    static void pickEq(float a, float b, int depth) {
        sf = clamp(a) == clamp(b) ? g : clamp(fa[3] - b);
        if (depth > 0) pickEq(a, b, depth - 1);
    }

    public static void main(String[] args) {
        for (int k = 0; k < 16; k++) {
            fa[k] = k * 0.75f;
            da[k] = k / 3.0;
        }
        pickConst(1);
        System.out.println("const " + Float.floatToRawIntBits(sf));
        float[] fs = {8.1e-5f, 2e6f, 1e6f, Float.NaN, -0.0f, 0.0f, 1e11f, -1e11f, Float.POSITIVE_INFINITY,
                      Float.NEGATIVE_INFINITY, Float.MAX_VALUE, Float.MIN_VALUE, -1.0f, 1.0f};
        for (float f : fs) {
            pick(f, 1);
            float f1 = sf;
            pick((double) f, 1);
            pickEq(f, 1e11f, 1);
            float f2 = sf;
            pickEq(f, f, 1);
            System.out.println(Float.floatToRawIntBits(f) + ": " + Float.floatToRawIntBits(f1) + " " + Double.doubleToRawLongBits(sd) + " "
                               + Float.floatToRawIntBits(f2) + " " + Float.floatToRawIntBits(sf));
        }
    }
}
