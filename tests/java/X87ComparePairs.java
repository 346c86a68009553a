// Compare-and-branch of two computed doubles and floats, both sides values
// of expressions (widened floats, sums, products, a call's result), over
// edge values: NaN, signed zeros, infinities, MAX and MIN, subnormals.  Each
// condition and its negation is counted in a loop so the methods run hot.
// The class is strictfp: sums beyond the largest double and products in the
// subnormal range must compare as the rounded doubles, which Java demands
// of FP-strict code only.
public strictfp class X87ComparePairs {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 1.5, 2.0, Double.NaN, Double.POSITIVE_INFINITY,
                               Double.NEGATIVE_INFINITY, Double.MAX_VALUE, Double.MIN_VALUE, -Double.MIN_VALUE,
                               1e308, -3.25};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, 2.0f, Float.NaN, Float.POSITIVE_INFINITY,
                              Float.NEGATIVE_INFINITY, Float.MAX_VALUE, Float.MIN_VALUE, -Float.MIN_VALUE,
                              3e38f, -3.25f};

    static double half(double x) { return x * 0.5; }

    // Each bit of the mask: one condition between a and b, computed from
    // the values on both sides.
    static int sums(double[] a, double[] b) {
        int h = 0;
        for (int i = 0; i < a.length; i++) {
            for (int j = 0; j < b.length; j++) {
                int m = 0;
                if (a[i] + 1.0 < b[j] * 2.0) m |= 1;
                if (a[i] + 1.0 <= b[j] * 2.0) m |= 2;
                if (a[i] + 1.0 > b[j] * 2.0) m |= 4;
                if (a[i] + 1.0 >= b[j] * 2.0) m |= 8;
                if (a[i] + 1.0 == b[j] * 2.0) m |= 16;
                if (a[i] + 1.0 != b[j] * 2.0) m |= 32;
                if (!(a[i] - b[j] < b[j] - a[i])) m |= 64;
                if (!(a[i] - b[j] >= b[j] - a[i])) m |= 128;
                if (!(a[i] * b[j] > a[i] + b[j])) m |= 256;
                if (!(a[i] * b[j] <= a[i] + b[j])) m |= 512;
                h = h * 31 + m;
            }
        }
        return h;
    }

    // Floats widened to double on both sides, and float compares.
    static int widened(float[] a, float[] b) {
        int h = 0;
        for (int i = 0; i < a.length; i++) {
            for (int j = 0; j < b.length; j++) {
                double x = a[i];
                int m = 0;
                if (x < (double) b[j]) m |= 1;
                if (!(x >= (double) b[j])) m |= 2;
                if ((double) a[i] > (double) b[j]) m |= 4;
                if (!((double) a[i] <= (double) b[j])) m |= 8;
                if ((double) a[i] == (double) b[j]) m |= 16;
                if (!((double) a[i] != (double) b[j])) m |= 32;
                if (a[i] * 2.0f < b[j] + 1.0f) m |= 64;
                if (!(a[i] * 2.0f >= b[j] + 1.0f)) m |= 128;
                if (a[i] - b[j] > b[j] - a[i]) m |= 256;
                if (!(a[i] - b[j] <= b[j] - a[i])) m |= 512;
                h = h * 31 + m;
            }
        }
        return h;
    }

    // The same subexpression on both sides (NaN differs from itself), and
    // a side that is a call's result.
    static int same(double[] a) {
        int h = 0;
        for (int i = 0; i < a.length; i++) {
            int m = 0;
            if (a[i] + 0.0 == a[i] + 0.0) m |= 1;
            if (a[i] * 1.0 < a[i] * 1.0) m |= 2;
            if (!(a[i] * 1.0 >= a[i] * 1.0)) m |= 4;
            if (a[i] - 1.0 < half(a[i])) m |= 8;
            if (!(a[i] - 1.0 >= half(a[i]))) m |= 16;
            if (half(a[i]) > a[i] + 1.0) m |= 32;
            if (!(half(a[i]) <= a[i] + 1.0)) m |= 64;
            h = h * 31 + m;
        }
        return h;
    }

    static double sd = 3.0;
    static float sf = -0.0f;

    // A static field on the right: its value is fetched before the left
    // side is computed.
    static int fields(double[] a, float[] b) {
        int h = 0;
        for (int i = 0; i < a.length; i++) {
            sd = Math.abs(a[(i + 3) % a.length]);
            sf = b[(i + 5) % b.length];
            int m = 0;
            if ((a[i] - 0.0) >= sd) m |= 1;
            if (!((a[i] - 0.0) < sd)) m |= 2;
            if ((a[i] * 2.0) > sd) m |= 4;
            if (!((a[i] * 2.0) <= sd)) m |= 8;
            if ((b[i] + 0.0f) < sf) m |= 16;
            if (!((b[i] + 0.0f) >= sf)) m |= 32;
            if ((double) b[i] <= sd) m |= 64;
            if (!((double) b[i] > sd)) m |= 128;
            h = h * 31 + m;
        }
        return h;
    }

    // The loop's own condition: while (!(x >= lim)) with a float limit.
    static int climb(double[] xs, float lim) {
        int c = 0;
        for (int i = 0; i < xs.length; i++) {
            double x = xs[i];
            int steps = 0;
            while (!(x >= lim)) {
                if (x != x || steps++ == 20) { c += 100; break; }
                x += 1.5;
                c++;
            }
            while (x * 0.5 > lim - 1.0f && steps++ < 40)
                x -= 0.75;
            c = c * 7 + steps;
        }
        return c;
    }

    // A widened float on the left, on the right a value computed in the
    // statement before (made earlier than the widened float).
    static int leftWidened(double[] a, float[] b) {
        int h = 0;
        for (int j = 0; j < b.length; j++) {
            float f = b[j];
            for (int i = 0; i < a.length; i++) {
                int m = 0;
                double x = a[i] * 0.5;
                if ((double) f < x) m |= 1;
                x = a[i] - 1.0;
                if ((double) f >= x) m |= 2;
                x = a[i] * -2.0;
                if ((double) f > x) m |= 4;
                x = a[i] + 0.0;
                if ((double) f <= x) m |= 8;
                x = a[i] * 1.5;
                if ((double) f == x) m |= 16;
                x = a[i] * 2.0;
                if ((double) f != x) m |= 32;
                h = h * 31 + m;
            }
        }
        return h;
    }

    public static void main(String[] args) {
        int[] out = new int[7];
        for (int r = 0; r < 30; r++) {
            out[0] = sums(D, D);
            out[1] = widened(F, F);
            out[2] = same(D);
            out[3] = climb(D, 2.0f) ^ climb(D, -0.0f);
            out[4] = climb(D, Float.NaN) ^ climb(D, Float.NEGATIVE_INFINITY);
            out[5] = fields(D, F);
            out[6] = leftWidened(D, F);
        }
        System.out.println("sums " + out[0]);
        System.out.println("widened " + out[1]);
        System.out.println("same " + out[2]);
        System.out.println("climb " + out[3] + " " + out[4]);
        System.out.println("fields " + out[5]);
        System.out.println("leftWidened " + out[6]);
    }
}
