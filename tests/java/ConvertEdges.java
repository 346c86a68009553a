// Float and double to int and long (and back) at the edges of the ranges,
// through locals, arrays and method arguments, in loops hot enough to compile.
public class ConvertEdges {
    static int f2i(float f) { return (int) f; }
    static long f2l(float f) { return (long) f; }
    static int d2i(double d) { return (int) d; }
    static long d2l(double d) { return (long) d; }
    static short d2s(double d) { return (short) d; }
    static char f2c(float f) { return (char) f; }
    static byte d2b(double d) { return (byte) d; }

    static String bits(float f) { return Integer.toHexString(Float.floatToIntBits(f)); }
    static String bits(double d) { return Long.toHexString(Double.doubleToLongBits(d)); }

    public static void main(String[] args) {
        float[] fs = { Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, -0.0f, 0.0f,
                       2147483648.0f, -2147483648.0f, 2147483520.0f, 9.223372E18f, -9.223372E18f,
                       9.2233725E18f, Float.MAX_VALUE, Float.MIN_VALUE, -Float.MIN_VALUE, 0.99999994f,
                       -0.99999994f, 65535.9f, 65536.0f, -1.5f, 1.5f, 2.5f, -2.5f, 16777217.0f, 1e-45f };
        double[] ds = { Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, -0.0, 0.0,
                        2147483647.0, 2147483647.9999998, 2147483648.0, -2147483648.0, -2147483648.9999995,
                        -2147483649.0, 9.223372036854775807E18, 9.2233720368547748E18, -9.223372036854775808E18,
                        -9.2233720368547778E18, 1.0E19, -1.0E300, Double.MAX_VALUE, Double.MIN_VALUE,
                        4.9E-324, 32767.99, 32768.0, -32769.5, 127.9, 128.0, -129.0, 255.0, 65535.5, -0.5,
                        4503599627370497.0, 9007199254740993.0 };
        long sumI = 0, sumL = 0, sumS = 0, sumC = 0, sumB = 0;
        for (int rep = 0; rep < 400; rep++) {
            for (int i = 0; i < fs.length; i++) {
                sumI += f2i(fs[i]);
                sumL ^= f2l(fs[i]) + rep;
                sumC += f2c(fs[i]);
            }
            for (int i = 0; i < ds.length; i++) {
                sumI += d2i(ds[i]);
                sumL ^= d2l(ds[i]) - rep;
                sumS += d2s(ds[i]);
                sumB += d2b(ds[i]);
            }
        }
        System.out.println("sums " + sumI + " " + sumL + " " + sumS + " " + sumC + " " + sumB);
        for (int i = 0; i < fs.length; i++) {
            float f = fs[i];
            System.out.println("f [" + bits(f) + "] i=" + (int) f + " l=" + (long) f + " c=" + (int) (char) f
                + " s=" + (short) f + " b=" + (byte) f + " d=" + bits((double) f));
        }
        for (int i = 0; i < ds.length; i++) {
            double d = ds[i];
            System.out.println("d [" + bits(d) + "] i=" + (int) d + " l=" + (long) d + " f=" + bits((float) d)
                + " s=" + (short) d + " b=" + (byte) d);
        }
        long[] ls = { Long.MAX_VALUE, Long.MIN_VALUE, Long.MAX_VALUE - 511, Long.MAX_VALUE - 512, (1L << 53) + 1,
                      -(1L << 53) - 1, (1L << 24) + 1, -1, 0, Integer.MAX_VALUE, Integer.MIN_VALUE, 0x7fffffbfffffffffL };
        double back = 0;
        float fback = 0;
        for (int rep = 0; rep < 500; rep++) {
            for (int i = 0; i < ls.length; i++) {
                back += (double) ls[i] / (rep + 1);
                fback += (float) ls[i] * 1e-18f;
            }
        }
        System.out.println("back " + back + " " + fback);
        for (int i = 0; i < ls.length; i++) {
            long l = ls[i];
            System.out.println("l " + l + " d=" + bits((double) l) + " f=" + bits((float) l) + " roundtrip=" + ((long) (double) l == l)
                + " i=" + (int) l + " i->f=" + bits((float) (int) l));
        }
        // Math.round and friends at the edges
        System.out.println("round " + Math.round(2.5) + " " + Math.round(-2.5) + " " + Math.round(0.49999999999999994)
            + " " + Math.round(Double.NaN) + " " + Math.round(1e20) + " " + Math.round(-1e20) + " " + Math.round(2.5f)
            + " " + Math.round(-0.5f) + " " + Math.round(Float.NaN) + " " + Math.round(3e9f));
        System.out.println("floor/ceil " + Math.floor(-0.5) + " " + Math.ceil(-0.5) + " " + Math.floor(-0.0) + " " + Math.ceil(0.2)
            + " " + (int) Math.floor(-2147483648.5) + " " + (long) Math.ceil(9.3e18));
        // -0.0 in arithmetic and comparisons
        double nz = -0.0;
        float fnz = -0.0f;
        int negZeroSeen = 0;
        for (int i = 0; i < 1000; i++) {
            double x = nz * i;
            if (1.0 / x < 0) negZeroSeen++;
            if (fnz == 0.0f && x == 0.0) negZeroSeen++;
        }
        System.out.println("negative zero seen " + negZeroSeen + " " + (0.0 == -0.0) + " " + Double.compare(0.0, -0.0)
            + " " + new Double(-0.0).equals(new Double(0.0)) + " " + Math.min(0.0, -0.0) + " " + Math.max(-0.0f, 0.0f)
            + " " + (1.0f / fnz) + " " + Math.abs(-0.0));
    }
}
