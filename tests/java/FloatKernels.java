// Float kernels: float arrays with NaN and signed zeros compared in loops,
// conversions between float, double, int and long at and beyond their
// limits, float remainders and divisions by zero, min and max with -0.0 and
// NaN, and a float image filter whose every store rounds.
public class FloatKernels {
    static String h(float f) { return Integer.toHexString(Float.floatToIntBits(f)); }
    static String h(double d) { return Long.toHexString(Double.doubleToLongBits(d)); }

    static float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

    public static void main(String[] args) {
        float[] sp = {0f, -0f, 1f, -1f, 0.5f, -1.5f, 2.5f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                      Float.MIN_VALUE, Float.MAX_VALUE, -Float.MAX_VALUE, Float.MIN_NORMAL, 2147483647f, -2147483648f,
                      9.223372e18f, -9.223373e18f, 16777217f, 0.99999994f, 1e-40f, 3.4e38f};
        long tbl = 0;
        for (int i = 0; i < sp.length; i++) {
            float a = sp[i];
            System.out.println(h(a) + " i " + (int) a + " l " + (long) a + " c " + (int) (char) a + " s " + (short) a + " b " + (byte) a
                               + " r " + Math.round(a) + " d " + h((double) a) + " abs " + h(Math.abs(a)) + " sig " + h(Math.signum(a))
                               + " max0 " + h(Math.max(a, -0f)) + " min0 " + h(Math.min(a, 0f)) + " neg " + h(-a) + " sq " + h(a * a));
            for (int j = 0; j < sp.length; j++) {
                float b = sp[j];
                int cmp = (a < b ? 1 : 0) | (a <= b ? 2 : 0) | (a > b ? 4 : 0) | (a >= b ? 8 : 0) | (a == b ? 16 : 0) | (a != b ? 32 : 0);
                tbl = tbl * 131 + cmp + Float.floatToIntBits(a % b) + 3L * Float.floatToIntBits(a / b) + 5L * Float.floatToIntBits(a - b)
                      + 7L * Float.floatToIntBits(Math.max(a, b)) + 11L * Float.floatToIntBits(Math.min(a, b)) + Float.compare(a, b);
            }
        }
        System.out.println("table " + tbl);

        // Conversions in a hot loop: float to int and long saturate, NaN gives 0.
        long conv = 0;
        float f = -3e10f;
        for (int i = 0; i < 30000; i++) {
            f = f * -1.0007f + (i % 3 == 0 ? 1e9f : -7.25f);
            if (i % 1000 == 0) f = (i % 2000 == 0) ? Float.NaN : 1e20f;
            if (f != f) { conv += 17; f = 12345.678f; }
            conv += (int) f;
            conv ^= (long) f;
            conv += (int) (double) f + (long) (f * 0.5);
            conv += (char) f + (short) (int) f;
        }
        System.out.println("conv " + conv + " f " + h(f));

        // int and long to float round to nearest even.
        long rt = 0;
        for (int i = 0; i < 20000; i++) {
            int iv = 16777216 + i * 1237;
            long lv = (1L << 53) + (long) i * 987654321L;
            float fi = iv;
            float fl = lv;
            double dl = lv;
            rt = rt * 7 + Float.floatToIntBits(fi) + Float.floatToIntBits(fl) + Double.doubleToLongBits(dl) + (long) fl - (int) fi;
        }
        System.out.println("round " + rt);

        // A 3x3 box blur over a float image; NaN pixels poison their neighbours.
        int w = 48, hgt = 40;
        float[] img = new float[w * hgt];
        float[] out = new float[w * hgt];
        for (int y = 0; y < hgt; y++)
            for (int x = 0; x < w; x++) img[y * w + x] = (float) Math.sqrt(x * 3 + y * 7) * ((x + y) % 5 == 0 ? -1 : 1);
        img[10 * w + 10] = Float.NaN;
        img[20 * w + 30] = Float.POSITIVE_INFINITY;
        for (int pass = 0; pass < 12; pass++) {
            for (int y = 1; y < hgt - 1; y++) {
                for (int x = 1; x < w - 1; x++) {
                    float s = 0;
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++) s += img[(y + dy) * w + x + dx];
                    out[y * w + x] = clamp(s / 9f, -50f, 1e30f);
                }
            }
            float[] t = img; img = out; out = t;
        }
        int nans = 0, infs = 0;
        double total = 0;
        float ftotal = 0;
        for (int i = 0; i < img.length; i++) {
            if (img[i] != img[i]) nans++;
            else if (Float.isInfinite(img[i])) infs++;
            else { total += img[i]; ftotal += img[i]; }
        }
        System.out.println("blur nans " + nans + " infs " + infs + " total " + h(total) + " ftotal " + h(ftotal));

        // Float accumulation that must round every step to float.
        float acc = 0;
        float tiny = 1e-8f;
        for (int i = 0; i < 50000; i++) acc += tiny + (float) i * 1e-4f;
        float acc2 = 1f;
        for (int i = 0; i < 50000; i++) acc2 = acc2 + 1e-8f;
        System.out.println("acc " + h(acc) + " acc2 " + h(acc2) + " " + (acc2 == 1f));
    }
}
