// Float and double values that pass through the x87 accumulator: loads from
// arrays, fields and statics, chains where an operation reads the value the
// previous one just stored, compares right after the value is made, and
// casts of int extremes, inside loops and try regions.  Every method gets
// its operands as arguments and from memory, on the edge values (NaN, -0.0,
// subnormals, infinities, MIN_VALUE, MAX_VALUE); the results are printed as
// bits, so that a lost rounding or a changed sign shows.  The class is
// strictfp: outside strict code a double intermediate may keep the x87's
// wider exponent range, and MAX_VALUE products would then stay finite.
public strictfp class X87Accumulator {
    static final float[] FE = {0f, -0f, 1f, -1f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                               Float.MIN_VALUE, -Float.MIN_VALUE, Float.MAX_VALUE, -Float.MAX_VALUE,
                               1.1754942E-38f, 3.4e38f, 0.1f, 16777217f, 3f};
    static final double[] DE = {0d, -0d, 1d, -1d, Double.NaN, Double.POSITIVE_INFINITY,
                                Double.NEGATIVE_INFINITY, Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE,
                                -Double.MAX_VALUE, 2.2250738585072E-308, 1.7e308, 0.1, 9007199254740993d, 3d};

    float ff;
    double fd;
    static float sf = 1.5f;
    static double sd = -2.25;

    static long checksum;

    static void out(String what, float v)
    {
        int bits = Float.floatToIntBits(v);
        checksum = checksum * 31 + bits;
        System.out.println(what + " " + Integer.toHexString(bits));
    }

    static void out(String what, double v)
    {
        long bits = Double.doubleToLongBits(v);
        checksum = checksum * 31 + bits;
        System.out.println(what + " " + Long.toHexString(bits));
    }

    // x = a op b; y = x op c: the second reads what the first just stored.
    static float fchain(float a, float b, float c)
    {
        float x = a * b;
        float y = x + c;
        float z = y - x;
        return z / c;
    }

    static double dchain(double a, double b, double c)
    {
        double x = a * b;
        double y = x + c;
        double z = y - x;
        return z / c;
    }

    // Loads from an array, an instance field and a static, used at once.
    float floads(float[] a, int i)
    {
        float v = a[i];
        float w = v * ff;
        float s = sf + w;
        return s * v;
    }

    double dloads(double[] a, int i)
    {
        double v = a[i];
        double w = v * fd;
        double s = sd + w;
        return s * v;
    }

    // A compare right after the value is made (and one of the NaN rule).
    static int fcompare(float a, float b)
    {
        float x = a - b;
        if (x < 1f)
            return 1;
        float y = a * b;
        if (y > 2f)
            return 2;
        return x == y ? 3 : 4;
    }

    static int dcompare(double a, double b)
    {
        double x = a - b;
        if (x < 1d)
            return 1;
        double y = a * b;
        if (y > 2d)
            return 2;
        return x == y ? 3 : 4;
    }

    // Unary operations and conversions of the stored value.
    static double unary(double a, float b)
    {
        double n = -a;
        double m = Math.abs(n);
        float f = -b;
        double w = f;
        return m + w;
    }

    // A loop over an array: sum, product and a running maximum.
    static double dloop(double[] a)
    {
        double s = 0, p = 1, mx = Double.NEGATIVE_INFINITY;
        for (int i = 0; i < a.length; i++) {
            double v = a[i];
            s = s + v;
            p = p * v;
            if (v > mx)
                mx = v;
        }
        return s + p * 0.5 + mx;
    }

    static float floop(float[] a)
    {
        float s = 0, p = 1;
        for (int i = 0; i < a.length; i++) {
            float v = a[i];
            s += v;
            p *= v + 1f;
        }
        return s - p;
    }

    // Inside a try region: a value stored before a throw must be the one
    // the handler sees.
    static double intry(double a, double b, int[] arr, int i)
    {
        double x = a;
        try {
            x = a * b;
            x = x + arr[i];
            x = x / b;
        } catch (ArrayIndexOutOfBoundsException e) {
            x = -x;
        }
        return x;
    }

    // Casts of the int extremes to long, float and double.
    static void casts(int a, int b)
    {
        long l = 0;
        float f = 0;
        double d = 0;
        int[] arr = new int[2];
        for (int k = 0; k < 3; k++) {
            try {
                l += (long) a + (long) b;
                f += (float) a - (float) b;
                d += (double) a * (double) b;
                arr[k] = a / (b - k);
            } catch (ArithmeticException e) {
                d = -d;
            } catch (ArrayIndexOutOfBoundsException e) {
                f = -f;
            }
        }
        System.out.println("casts " + a + " " + b + " " + l);
        out("castf", f);
        out("castd", d);
        System.out.println("arr " + arr[0] + " " + arr[1]);
    }

    public static void main(String[] args)
    {
        X87Accumulator o = new X87Accumulator();
        for (int round = 0; round < 2; round++) {
            for (int i = 0; i < FE.length; i++) {
                for (int j = 0; j < FE.length; j += 3) {
                    float a = FE[i], b = FE[j], c = FE[(i + j) % FE.length];
                    out("fchain", fchain(a, b, c));
                    System.out.println("fcmp " + fcompare(a, b));
                }
                o.ff = FE[(i * 7) % FE.length];
                out("floads", o.floads(FE, i));
            }
            for (int i = 0; i < DE.length; i++) {
                for (int j = 0; j < DE.length; j += 3) {
                    double a = DE[i], b = DE[j], c = DE[(i + j) % DE.length];
                    out("dchain", dchain(a, b, c));
                    System.out.println("dcmp " + dcompare(a, b));
                    out("unary", unary(a, FE[j]));
                    out("intry", intry(a, b, new int[] {1, 2}, j % 3));
                }
                o.fd = DE[(i * 5) % DE.length];
                out("dloads", o.dloads(DE, i));
            }
            out("dloop", dloop(DE));
            out("dloop2", dloop(new double[] {0.1, 0.2, 0.3, 1e308, 1e308}));
            out("floop", floop(FE));
            out("floop2", floop(new float[] {0.1f, 0.2f, 3e38f, 3e38f}));
            int[] ints = {0, 1, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, 16777217, 2};
            for (int i = 0; i < ints.length; i++)
                casts(ints[i], ints[(i + 3) % ints.length]);
        }
        System.out.println("checksum " + checksum);
    }
}
