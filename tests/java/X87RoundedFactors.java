// Double sums, differences, products and quotients rounded to the double
// range and then read as a factor of the next product or quotient: the
// rounded value must be the one scaled, so a sum or product beyond the
// largest double reads back as infinity (times zero it is NaN, times a
// small factor it stays infinite) and one in the subnormal range keeps the
// double grain.  Chains of products, a sum as a dividend, constant factors,
// locals read once by the product, and the same shapes in a method that is
// strictfp of its own.  The class is strictfp too: outside FP-strict code
// Java lets such intermediates keep the x87's wider exponent.  Results are
// printed as bits.
public strictfp class X87RoundedFactors {
    static final double[] X = {
        0.0, -0.0, 1.0, -1.5, Double.MIN_VALUE, 4.9e-320, Double.MIN_NORMAL, 1e-300, 3e-160,
        Double.MAX_VALUE, -Double.MAX_VALUE, 1e300, 1e200, 1.0000000000000002, Double.NaN,
        Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
    };

    static long bits(double d) { return Double.doubleToRawLongBits(d); }

    // One shape per case: a, b, c and w combined, the rounded intermediate
    // the factor or dividend of the next operation.
    static double shape(int k, double a, double b, double c) {
        switch (k) {
        case 0: return (a + b) * c;
        case 1: return (a - b) * 0.0;
        case 2: return (a + b) * 1e-300;
        case 3: return (a + b) / c;
        case 4: return a * b * c;
        case 5: return a * b * 1e-300;
        case 6: return a * b / c;
        case 7: return a / b * c;
        case 8: return (a + b) * (b + c);
        case 9: return c * (a + b) * 3e-160;
        case 10: return (a * b + c) * Double.MIN_VALUE;
        case 11: {
            double s = a + b;   // a local read once, by the product
            return s * c;
        }
        default: {
            double p = a * b;   // a local replaced by its own product
            p = p * c;
            return p;
        }
        }
    }
    static final int SHAPES = 13;

    static strictfp double strictShape(int k, double a, double b, double c) {
        switch (k) {
        case 0: return (a + b) * c;
        case 1: return a * b * c;
        case 2: return (a + b) / c;
        default: return a * b * 1e-300;
        }
    }

    // The shapes in a loop over an array, as a solver's inner loop has them.
    static long loop(double[] v, double w) {
        long h = 0;
        for (int i = 1; i + 1 < v.length; i++) {
            h = h * 31 + bits((v[i - 1] + v[i + 1]) * w);
            h = h * 31 + bits(v[i - 1] * v[i] * w);
            h = h * 31 + bits((v[i] + v[i + 1]) * 0.25);
            h = h * 31 + bits((v[i] - w) / v[i + 1]);
        }
        return h;
    }

    public static void main(String[] args) {
        double[] tails = {0.0, 1e-300, 1e300, -1.0, Double.MIN_VALUE, Double.NaN};
        for (int k = 0; k < SHAPES; k++) {
            long h = 0;
            StringBuilder line = new StringBuilder();
            for (double a : X)
                for (double b : X)
                    for (double c : tails)
                        h = h * 31 + bits(shape(k, a, b, c));
            line.append(k).append(": ").append(Long.toHexString(h));
            // Results named one by one: overflow read back as infinity.
            line.append(' ').append(Long.toHexString(bits(shape(k, 1e300, 1e300, 1e-300))))
                .append(' ').append(Long.toHexString(bits(shape(k, Double.MAX_VALUE, Double.MAX_VALUE, 0.0))))
                .append(' ').append(Long.toHexString(bits(shape(k, 3e-160, 3e-160, 1e300))));
            System.out.println(line);
        }
        for (int k = 0; k < 4; k++) {
            long h = 0;
            for (double a : X)
                for (double b : X)
                    for (double c : tails)
                        h = h * 31 + bits(strictShape(k, a, b, c));
            System.out.println("strict " + k + ": " + Long.toHexString(h));
        }
        for (int rep = 0; rep < 3; rep++) {
            StringBuilder line = new StringBuilder();
            for (double w : tails)
                line.append(Long.toHexString(loop(X, w))).append(' ');
            System.out.println(line);
        }
    }
}
