// Float and double results whose one use stores or converts them, next to
// results that must be rounded where they are made: a second use, a use in
// a handler, a loop-carried value, a widening (f2d) or a truncation (f2i,
// f2l) of the unrounded value.  The values sit at the edges of float and
// double: products that need more than 24 bits (4097f * 4097f), overflow
// to infinity, underflow to subnormals and zero, NaN, -0.0.  Operands come
// as arguments, fields and array elements.
public class FpRoundAtUse {
    float f;
    double d;
    static float sf;
    static double sd;
    float fa;
    float fb;
    double da;
    double db;

    static final float[] FV = {0.0f, -0.0f, 1.0f, -1.0f, 4097.0f, 16777215.0f, 1.0e-30f, 1.0e-20f, 3.0e38f,
                               -3.0e38f, Float.MIN_VALUE, Float.MAX_VALUE, -Float.MAX_VALUE, Float.MIN_NORMAL,
                               Float.NaN, Float.POSITIVE_INFINITY, 0.1f, 1.1f};
    static final double[] DV = {0.0, -0.0, 1.0, -1.0, 134217729.0, 1.0e-300, 1.0e-200, 1.0e300, -1.0e300, 1.0e200,
                                Double.MIN_VALUE, Double.MAX_VALUE, -Double.MAX_VALUE, Double.MIN_NORMAL,
                                Double.NaN, Double.NEGATIVE_INFINITY, 0.1, 3.4028235677973366E38};

    // Stores of a float product: field, static, element (one use each).
    static void fStores(FpRoundAtUse o, float[] out, float a, float b) {
        o.f = a * b;
        sf = a / b;
        out[0] = a + b;
        out[1] = o.fa * o.fb;
        out[2] = out[3] * a;
    }

    // The same through a chain of local copies.
    static float fCopied(float[] out, float a, float b) {
        float t = a * b;
        float u = t;
        out[4] = u;
        return out[4];
    }

    // Stores and conversions of a double product: d2f, d2i, d2l.
    static long dStores(FpRoundAtUse o, double[] out, double x, double y) {
        o.d = x * y;
        sd = x / y;
        out[0] = o.da * o.db;
        float n = (float) (x * y);
        int i = (int) (x * y);
        long l = (long) (o.da * y);
        return Float.floatToRawIntBits(n) * 31L + i * 17L + l;
    }

    // The double extremes as constants of the method: the exponent range of
    // its results matters.
    static void dExtremes(FpRoundAtUse o, double[] out, double x) {
        o.d = x * Double.MAX_VALUE;
        out[1] = x * Double.MIN_VALUE;
        sd = x / Double.MIN_NORMAL;
    }

    static void fExtremes(FpRoundAtUse o, float[] out, float a) {
        o.f = a * Float.MAX_VALUE;
        out[5] = a * Float.MIN_VALUE;
        sf = a / Float.MIN_NORMAL;
    }

    // Uses that must see the float, not the 53-bit product.
    static long fMustRound(FpRoundAtUse o, float a, float b) {
        int i = (int) (a * b);
        long l = (long) (a / b);
        o.d = a * b;                        // f2d, then a double store
        float t = a * b;
        o.f = t;                            // stored, and compared below
        return i * 31L + l * 7L + (t == 16785408.0f ? 1 : 0) + (t > Float.MAX_VALUE ? 2 : 0);
    }

    // A loop-carried product stored every round: the next round reads it.
    static float fCarried(float[] out, float a, float k) {
        float acc = a;
        for (int i = 0; i < out.length; i++) {
            acc = acc * k;
            out[i] = acc;
        }
        return acc;
    }

    // A value stored inside a try block and read again by its handler.
    static int fHandler(float[] out, int i, float a, float b) {
        float t = a * b;
        try {
            out[i] = t;
        } catch (ArrayIndexOutOfBoundsException e) {
            return (int) t;
        }
        return -1;
    }

    static String hex(float x) {
        return Integer.toHexString(Float.floatToRawIntBits(x));
    }

    static String bits(float[] v) {
        StringBuilder s = new StringBuilder();
        for (float x : v)
            s.append(Integer.toHexString(Float.floatToRawIntBits(x))).append(' ');
        return s.toString();
    }

    static String bits(double[] v) {
        StringBuilder s = new StringBuilder();
        for (double x : v)
            s.append(Long.toHexString(Double.doubleToRawLongBits(x))).append(' ');
        return s.toString();
    }

    public static void main(String[] args) {
        FpRoundAtUse o = new FpRoundAtUse();
        float[] fo = new float[6];
        double[] dout = new double[2];
        float[] ring = new float[4];
        for (int r = 0; r < 2; r++) {
            for (int i = 0; i < FV.length; i++) {
                StringBuilder s = new StringBuilder();
                for (int j = 0; j < FV.length; j++) {
                    float a = FV[i], b = FV[j];
                    o.fa = a;
                    o.fb = b;
                    fo[3] = b;
                    fStores(o, fo, a, b);
                    s.append(hex(o.f)).append(',').append(hex(sf)).append(',').append(bits(fo));
                    s.append(hex(fCopied(fo, a, b))).append(',');
                    fExtremes(o, fo, a);
                    s.append(hex(o.f)).append(',').append(hex(sf)).append(',').append(hex(fo[5])).append(',');
                    s.append(fMustRound(o, a, b)).append(',').append(hex(o.f)).append(',')
                     .append(Long.toHexString(Double.doubleToRawLongBits(o.d))).append(',');
                    float k = fCarried(ring, a, b);
                    s.append(bits(ring)).append(hex(k)).append(',').append(fHandler(fo, j & 7, a, b)).append('\n');
                }
                for (int j = 0; j < DV.length; j++) {
                    double x = DV[i], y = DV[j];
                    o.da = x;
                    o.db = y;
                    long m = dStores(o, dout, x, y);
                    s.append(Long.toHexString(Double.doubleToRawLongBits(o.d))).append(',')
                     .append(Long.toHexString(Double.doubleToRawLongBits(sd))).append(',')
                     .append(bits(dout)).append(m).append(',');
                    dExtremes(o, dout, y);
                    s.append(Long.toHexString(Double.doubleToRawLongBits(o.d))).append(',')
                     .append(Long.toHexString(Double.doubleToRawLongBits(sd))).append(',')
                     .append(bits(dout)).append('\n');
                }
                if (r == 1)
                    System.out.print(i + ":\n" + s);
            }
        }
    }
}
