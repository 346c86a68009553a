// Double products with a constant factor on either side, products of ints
// converted to double, and products of rounded sums, over edge values:
// signed zeros, subnormals, the largest double, infinities, NaN, results
// that overflow, that round into the subnormal range and that round at a
// tie.  Each result is printed as its bits; the loops print a hash.  The
// class is strictfp: only FP-strict code must round such products to the
// double range and grain at once.
public strictfp class X87ScaledFusions {
    static final double[] X = {
        0.0, -0.0, 1.0, -1.0, Double.MIN_VALUE, -Double.MIN_VALUE, 4.9e-320, 2.2250738585072004E-308,
        Double.MIN_NORMAL, Double.MAX_VALUE, -Double.MAX_VALUE, 1e-300, 1e300, 3e-160, 1.0000000000000002,
        1.5, 2.5, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
    };
    static final int CONSTANTS = 11;

    // x * C for the k-th constant.
    static double times(int k, double x) {
        switch (k) {
        case 0: return x * 0.25;
        case 1: return x * 3.0;
        case 2: return x * -0.0;
        case 3: return x * 1e-310;
        case 4: return x * Double.MIN_VALUE;
        case 5: return x * Double.MAX_VALUE;
        case 6: return x * 1e300;
        case 7: return x * Double.NaN;
        case 8: return x * Double.POSITIVE_INFINITY;
        case 9: return x * Double.NEGATIVE_INFINITY;
        default: return x * 3e-160;
        }
    }

    // C * x for the k-th constant.
    static double timesFirst(int k, double x) {
        switch (k) {
        case 0: return 0.25 * x;
        case 1: return 3.0 * x;
        case 2: return -0.0 * x;
        case 3: return 1e-310 * x;
        case 4: return Double.MIN_VALUE * x;
        case 5: return Double.MAX_VALUE * x;
        case 6: return 1e300 * x;
        case 7: return Double.NaN * x;
        case 8: return Double.POSITIVE_INFINITY * x;
        case 9: return Double.NEGATIVE_INFINITY * x;
        default: return 3e-160 * x;
        }
    }

    static long bits(double d) { return Double.doubleToRawLongBits(d); }

    // The constant factor in a hot loop: element times C, C times a local
    // updated in place, and a sum rounded before it is scaled.
    static long loopConst(double[] a) {
        long h = 0;
        double y = 1.0;
        for (int i = 0; i + 1 < a.length; i++) {
            h = h * 31 + bits(a[i] * 0.25);
            h = h * 31 + bits(1e-310 * a[i]);
            double s = a[i] + a[i + 1];
            h = h * 31 + bits(s * 0.25);
            y = y * 3.0;
            y = 0.5 * y;
            h = h * 31 + bits(y);
            h = h * 31 + bits(a[i] * Double.MIN_VALUE + a[i + 1] * Double.MAX_VALUE);
        }
        return h;
    }

    // Ints converted to double and scaled: by a constant, by a double
    // local, the sum of converted ints.
    static long loopInts(int[] v, double x) {
        long h = 0;
        for (int i = 0; i < v.length; i++) {
            h = h * 31 + bits((double) v[i] * 0.25);
            h = h * 31 + bits((double) v[i] * x);
            h = h * 31 + bits(x * (double) v[i]);
            h = h * 31 + bits((double) v[i] / x);
            int j = v[v.length - 1 - i];
            h = h * 31 + bits(((double) v[i] + j) * 3e-160);
            h = h * 31 + bits(((double) i * 1e300) * 1e300);
        }
        return h;
    }

    // A converted int read twice (by a product and a quotient), one
    // replaced by its own product, one a divisor, and a product of two
    // converted ints by a constant.
    static long loopIntsKept(int[] v, double x) {
        long h = 0;
        for (int i = 0; i < v.length; i++) {
            double t = v[i];
            h = h * 31 + bits(t * 1e-310) + bits(t / x);
            double u = v[i];
            u = u * x;
            h = h * 31 + bits(u);
            h = h * 31 + bits(x / (double) v[i]);
            h = h * 31 + bits((double) v[i] * (double) v[v.length - 1 - i] * 1e-300);
            h = h * 31 + bits((double) v[i] * Double.MIN_VALUE) + bits((double) v[i] * 0.5 * Double.MIN_VALUE);
        }
        return h;
    }

    // Rounded sums read twice: scaled by a product and kept for another.
    static long loopSumsKept(double[] a, double w) {
        long h = 0;
        for (int i = 1; i + 1 < a.length; i++) {
            double s = a[i - 1] + a[i + 1];
            h = h * 31 + bits(s * w) + bits(s);
            double r = a[i] - a[i + 1];
            h = h * 31 + bits(r * 0.5) + bits(r / w);
        }
        return h;
    }

    // The sum of two elements rounded, then multiplied or divided by a
    // local: the relaxation step of an iterative solver.
    static long loopSums(double[] a, double w) {
        long h = 0;
        for (int i = 1; i + 1 < a.length; i++) {
            double t = (a[i - 1] + a[i + 1]) * w;
            h = h * 31 + bits(t);
            h = h * 31 + bits((a[i - 1] + a[i]) / w);
            h = h * 31 + bits(w * (a[i] - a[i + 1]));
        }
        return h;
    }

    static float floatTimes(float x) { return x * 0.1f * 3.0f; }

    public static void main(String[] args) {
        for (int k = 0; k < CONSTANTS; k++) {
            StringBuilder line = new StringBuilder();
            for (double x : X)
                line.append(Long.toHexString(bits(times(k, x)))).append(' ')
                    .append(Long.toHexString(bits(timesFirst(k, x)))).append(' ');
            System.out.println(line);
        }
        // Results that round into the subnormal range, at a tie, or overflow.
        System.out.println(Long.toHexString(bits(times(10, 3e-160))) + " " + Long.toHexString(bits(times(0, Double.MIN_VALUE)))
                           + " " + Long.toHexString(bits(timesFirst(1, 1.0000000000000002)))
                           + " " + Long.toHexString(bits(timesFirst(0, 6 * Double.MIN_VALUE)))
                           + " " + Long.toHexString(bits(times(6, 1e300))));
        double[] a = new double[X.length];
        for (int i = 0; i < X.length; i++)
            a[i] = X[i];
        int[] v = {0, 1, -1, 7, Integer.MAX_VALUE, Integer.MIN_VALUE, 123456789, -3, 1 << 30};
        for (int rep = 0; rep < 3; rep++) {
            System.out.println(Long.toHexString(loopConst(a)));
            for (double x : X)
                System.out.print(Long.toHexString(loopInts(v, x)) + " ");
            System.out.println();
            for (double w : X)
                System.out.print(Long.toHexString(loopSums(a, w)) + " ");
            System.out.println();
            for (double x : X)
                System.out.print(Long.toHexString(loopIntsKept(v, x)) + " " + Long.toHexString(loopSumsKept(a, x)) + " ");
            System.out.println();
        }
        for (double x : X)
            System.out.print(Integer.toHexString(Float.floatToRawIntBits(floatTimes((float) x))) + " ");
        System.out.println();
    }
}
