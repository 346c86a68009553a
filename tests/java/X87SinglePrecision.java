// Methods whose floating-point work is all float and plentiful run in 24-bit
// precision: each float operation then rounds its result to a float's
// significand and no result is rounded through memory.  Guards against:
// a float result left with 53 bits (a product compared or subtracted before
// any store), the 24-bit control word leaking into a callee, into a class
// initializer run through the VM, or back into the caller after a return or
// an exception, a catch that resumes with the wrong control word, and the
// 24-bit choice made for a method that also computes with doubles or is
// strictfp (a subnormal float product would be rounded twice).
public class X87SinglePrecision {
    static String bits(float f) { return Integer.toHexString(Float.floatToRawIntBits(f)); }
    static String bits(double d) { return Long.toHexString(Double.doubleToRawLongBits(d)); }

    // Straight-line float work: (a*b - c) is 0 in float where the product
    // a*b = 1 + 2^-11 + 2^-24 rounds to even (1 + 2^-11); kept with 53 bits
    // it would leave 2^-24.  The other lines tie and round the same way.
    static float ties(float a, float b, float c, float d) {
        float p = a * b - c;
        float q = (c + d) - c;             // 1 + 2^-24 rounds to 1: q = 0
        float r = (a + d) * (a - d) - a * a;
        float s = (p + q) * 3.0f + r * 0.5f - d * d;
        float t = a / 3.0f * 3.0f - a;
        float u = (b * b * b - a * a * a) / (b - a + 1.0f);
        return p + q * 2.0f + r + s + t * 7.0f + u - (u + s) + q / (a + 1.0f);
    }

    // A loop whose body block is float work only (no call): 24-bit
    // precision by the loop, whatever the rest of the method.
    static float kernel(float[] x, float[] y, int n) {
        float s = 0.0f;
        for (int i = 0; i < n; i++)
            s += x[i] * y[i] - x[i] / (y[i] + 1.5f) * 0.25f + y[i] * y[i];
        return s;
    }

    // Polynomial by Horner's rule, then the same again by powers; the
    // difference shows every rounding.
    static float poly(float x) {
        float h = ((((((1.0f / 7.0f) * x + 1.0f / 6.0f) * x + 0.2f) * x + 0.25f) * x + 1.0f / 3.0f) * x + 0.5f) * x + 1.0f;
        float x2 = x * x, x3 = x2 * x, x4 = x3 * x;
        float p = 1.0f + 0.5f * x + x2 / 3.0f + 0.25f * x3 + 0.2f * x4 + x4 * x / 6.0f + x4 * x2 / 7.0f;
        return h * x - p + h / 3.0f;
    }

    // Float work with one double: the product of two floats is exact in a
    // double, so the method must stay in 53-bit precision.
    static double mixed(float a, float b) {
        float s = a * b + a / b - a * a + b * b;
        float t = s * s - s / a + s * b;
        double d = (double) a * b;
        return d + (t - t);
    }

    // strictfp float work whose products fall in the subnormal range: each
    // result must be rounded once, to the float Java gives.
    static strictfp float subnormal(float a, float b, float c) {
        float p = a * b;
        float q = a * c;
        float r = (p + q) * 0.5f;
        float s = p * 1.0f - q * 1.0f;
        return p + q + r * 2.0f + s - (p - q);
    }

    // A callee computing with doubles, too large to be inlined: called from
    // 24-bit code it must see 53-bit precision (a tenth times 3 is
    // 0x3fd3333333333334 only there).
    static int doubleBits(int k) {
        double d = 0.0;
        int h = 0;
        for (int i = 0; i < k; i++) {
            d += 0.1;
            switch (i & 3) {
            case 0: h ^= (int) Double.doubleToRawLongBits(d); break;
            case 1: h += (int) (Double.doubleToRawLongBits(d * 3.0) >>> 32); break;
            case 2: h -= (int) Double.doubleToRawLongBits(d / 7.0); break;
            default: h = h * 31 + (int) Double.doubleToRawLongBits(d - 0.05);
            }
        }
        double e = 0.1 * k;
        return h ^ (int) Double.doubleToRawLongBits(e) ^ (int) (Double.doubleToRawLongBits(e) >>> 32);
    }

    static float withCall(float a, float b, float c) {
        float p = a * b - c;
        float q = p * a + b * c - a / b;
        int k = doubleBits(3);
        float r = a * b - c;               // rounded again after the call
        float s = q * r + p / b - c * c;
        return p + r * 2.0f + s + (float) (k & 0xff) + poly(q) - poly(s);
    }

    static class Late {
        static final double THIRD;
        static final int BITS;
        static {
            double t = 1.0;
            for (int i = 0; i < 3; i++)
                t = t / 3.0 + 0.1;
            THIRD = t;
            BITS = (int) Double.doubleToRawLongBits(t);
        }
    }

    // The class initializer runs (through the VM) in the middle of 24-bit
    // code: it computes with 53 bits, and the code after it with 24 again.
    static float withInit(float a, float b, float c) {
        float p = a * b - c;
        float q = p * a + b * c - a / b;
        int k = Late.BITS;
        float r = a * b - c;
        float s = q * r + p / b - c * c;
        float[] keep = new float[3];
        keep[0] = a * b - c;
        return p + r + s + keep[0] + (float) (k & 1) * 0.0f;
    }

    static int thrower(int k) {
        if (k > 0)
            throw new IllegalStateException("k=" + k);
        return k;
    }

    // A catch in 24-bit code: the handler's float work rounds as the body's.
    static float withCatch(float a, float b, float c) {
        float p = a * b - c;
        float q = p * a + b * c - a / b;
        float r;
        try {
            q = q + (float) thrower(1);
            r = 1.0f;
        } catch (IllegalStateException e) {
            r = a * b - c;
            r = r * a + r * b - r / c + (a * b - c);
        }
        float s = q * r + p / b - c * c;
        return p + r + s + (a * b - c) * 3.0f + poly(q) - poly(r);
    }

    // 24-bit code that throws out to its caller.
    static float throwsOut(float a, float b, float c) {
        float p = a * b - c;
        float q = p * a + b * c - a / b;
        float r = q * p - a * b + c / a + poly(q) - poly(p);
        if (r == r)
            throwIt(p + q + r);
        return p + q + r + a * b * c;
    }

    static void throwIt(float f) { throw new ArithmeticException(bits(f)); }

    static double tenth = 0.1;

    static double third(double x) { return x / 3.0; }

    public static void main(String[] args) {
        float a = 1.0f + 1.0f / 4096.0f;                 // 1 + 2^-12
        float b = a;
        float c = 1.0f + 1.0f / 2048.0f;                 // 1 + 2^-11
        float d = 1.0f / 16777216.0f;                    // 2^-24
        float[] x = new float[64], y = new float[64];
        for (int i = 0; i < 64; i++) {
            x[i] = 1.0f + i / 7.0f;
            y[i] = 0.5f + i / 13.0f;
        }
        float ks = 0.0f;
        for (int i = 0; i < 60; i++)
            ks = ks * 0.5f + kernel(x, y, 64 - i);
        System.out.println("kernels " + bits(ks));
        for (int round = 0; round < 3; round++) {
            System.out.println("ties " + bits(ties(a, b, c, d)) + " " + bits(ties(1.5f, 1.25f, 1.875f, d)));
            System.out.println("kernel " + bits(kernel(x, y, 64)) + " " + bits(kernel(y, x, 33)));
            System.out.println("poly " + bits(poly(0.3f)) + " " + bits(poly(-1.7f)) + " " + bits(poly(1e-3f)));
            System.out.println("mixed " + bits(mixed(a, c)) + " " + bits(mixed(1.1f, 3.3f)));
            System.out.println("subnormal "
                    + bits(subnormal(Float.intBitsToFloat(0x1cbbc899), Float.intBitsToFloat(0x21fc6a47),
                                     Float.intBitsToFloat(0x21ca7781)))
                    + " " + bits(Float.intBitsToFloat(0x1cbbc899) * Float.intBitsToFloat(0x21fc6a47)));
            System.out.println("call " + bits(withCall(a, b, c)) + " " + Integer.toHexString(doubleBits(3)));
            System.out.println("init " + bits(withInit(a, b, c)) + " " + bits(Late.THIRD));
            System.out.println("catch " + bits(withCatch(a, b, c)));
            try {
                throwsOut(a, b, c);
            } catch (ArithmeticException e) {
                System.out.println("thrown " + e.getMessage());
            }
            // The callers' doubles after 24-bit callees returned or threw.
            System.out.println("after " + bits(third(tenth + 0.2)) + " " + bits(tenth * 3));
        }
    }
}
