// Floating-point updates of a variable by itself (d = d op s, d = s op d),
// on the edge values of float and double: the second operand an argument,
// a field, an array element, a constant, another local or a value just
// computed; accumulators kept across loops; strict and default rounding;
// doubles narrowed to float into locals and temporaries; ints converted to
// float inside expressions; a value operated on itself.
public class X87InPlace {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                               Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE, -Double.MAX_VALUE, 2.2250738585072014E-308,
                               1.0000000000000002, 0.1, 3.0, 1e300, 1e-300};
    // Values whose sums, products and quotients stay in the double range:
    // outside strictfp code a double intermediate may keep the x87's wider
    // exponent range, so overflow is tested in the strict methods only.
    static final double[] DN = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                                2.2250738585072014E-308, -2.2250738585072014E-308, 1.0000000000000002, 0.1, 3.0, 1e-300,
                                1e150};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                              Float.MIN_VALUE, -Float.MIN_VALUE, Float.MAX_VALUE, -Float.MAX_VALUE, 1.17549435E-38f,
                              1.0000001f, 0.1f, 3.0f, 4097.0f, 1e30f};
    static double fd = 0.1;
    static float ff = 0.1f;
    double id = 3.0;
    float iff = 3.0f;

    static long h;
    static void mix(double v) { h = h * 31 + Double.doubleToRawLongBits(v); }
    static void mix(float v) { h = h * 31 + Float.floatToRawIntBits(v); }

    // Each operator with each second-operand kind, the destination updated.
    static double dOps(double d, double s, double[] a, X87InPlace o) {
        double x = d;
        x += s; mix(x);
        x -= a[1]; mix(x);
        x *= fd; mix(x);
        x /= o.id; mix(x);
        x = s - x; mix(x);
        x = a[2] / x; mix(x);
        x = x * 2.0; mix(x);
        x = x * 1.0; mix(x);
        x = x / 1.0; mix(x);
        x = x + x; mix(x);
        x = x - x; mix(x);
        return x;
    }

    static float fOps(float d, float s, float[] a, X87InPlace o) {
        float x = d;
        x += s; mix(x);
        x -= a[1]; mix(x);
        x *= ff; mix(x);
        x /= o.iff; mix(x);
        x = s - x; mix(x);
        x = a[2] / x; mix(x);
        x = x * 2.0f; mix(x);
        x = x * x; mix(x);
        x = x / x; mix(x);
        return x;
    }

    static strictfp double dOpsStrict(double d, double s) {
        double x = d;
        x *= s; mix(x);
        x /= s; mix(x);
        x += s; mix(x);
        x = s / x; mix(x);
        x *= 1e-300; mix(x);
        x *= 1e300; mix(x);
        return x;
    }

    static strictfp float fOpsStrict(float d, float s) {
        float x = d;
        x *= s; mix(x);
        x /= s; mix(x);
        x = s - x; mix(x);
        x *= 1e30f; mix(x);
        return x;
    }

    // Accumulators live across the loop: a sum, a product, a difference and
    // a quotient updated in place every iteration.
    static void dLoop(double[] a) {
        double sum = 0, prod = 1, diff = 0, quo = 1e10, sq = 0;
        for (int i = 0; i < a.length; i++) {
            double v = a[i];
            sum += v;
            prod *= v == 0 ? 1.5 : v;
            diff = v - diff;
            quo /= (v == 0 ? 3 : v);
            sq += v * v;
        }
        mix(sum); mix(prod); mix(diff); mix(quo); mix(sq);
    }

    static void fLoop(float[] a) {
        float sum = 0, prod = 1, diff = 0, quo = 1e10f, sq = 0;
        for (int i = 0; i < a.length; i++) {
            float v = a[i];
            sum += v;
            prod *= v == 0 ? 1.5f : v;
            diff = v - diff;
            quo /= (v == 0 ? 3 : v);
            sq += v * v;
        }
        mix(sum); mix(prod); mix(diff); mix(quo); mix(sq);
    }

    // Doubles narrowed to float kept in a local, used again; a narrowed
    // value used inside an expression; an int made a float in an expression.
    static float narrow(double d, int i) {
        float x = (float) d;
        float y = x * 3.0f;
        mix(y);
        float z = (float) (d * d) + 1.0f;
        mix(z);
        float w = (float) i * 2.0f + x;
        mix(w);
        float u = ((float) d) / ((float) i + 0.5f);
        mix(u);
        return x + y + z + w + u;
    }

    // A value computed and then operated on itself.
    static double self(double a, double b) {
        double t = a + b;
        double r = t * t;
        mix(r);
        double q = (a - b) / (a - b);
        mix(q);
        return r + q;
    }

    static float fself(float a, float b) {
        float t = a * b;
        float r = t * t;
        mix(r);
        return r - t;
    }

    public static void main(String[] args) {
        X87InPlace o = new X87InPlace();
        for (int round = 0; round < 3; round++) {
            h = 0;
            for (double d : DN)
                for (double s : DN) {
                    mix(dOps(d, s, DN, o));
                    mix(self(d, s));
                }
            for (double d : D)
                for (double s : D)
                    mix(dOpsStrict(d, s));
            System.out.println("double ops " + h);
            h = 0;
            for (float d : F)
                for (float s : F) {
                    mix(fOps(d, s, F, o));
                    mix(fOpsStrict(d, s));
                    mix(fself(d, s));
                }
            System.out.println("float ops " + h);
            h = 0;
            dLoop(DN);
            fLoop(F);
            System.out.println("loops " + h);
            h = 0;
            int[] ints = {0, 1, -1, 16777217, Integer.MAX_VALUE, Integer.MIN_VALUE, 33554435};
            for (double d : DN)
                for (int i : ints)
                    mix(narrow(d, i));
            System.out.println("narrow " + h);
        }
        // A few values in clear.
        System.out.println(dOps(1.5, 0.25, DN, o) + " " + Float.floatToRawIntBits(fOps(1.5f, 0.25f, F, o)) + " "
                           + dOpsStrict(Double.MIN_VALUE, 0.5) + " " + Float.floatToRawIntBits(fOpsStrict(Float.MIN_VALUE, 0.5f))
                           + " " + Float.floatToRawIntBits(narrow(0.1, 16777217)) + " " + self(0.1, 0.2) + " "
                           + Float.floatToRawIntBits(fself(4097f, 4097f)));
    }
}
