// Floating compare-and-branch whose one operand is a float or double field,
// static or array element read in place by the compare (fcom m32/m64: the
// x87 widens the value exactly), in either operand position, over the edge
// values: NaN (false for every relation but !=), -0.0 == +0.0, subnormals,
// infinities, MIN_VALUE and MAX_VALUE.  The last methods compare two
// locals that die at the compare, which may pop both x87 registers.
public class FcmpFolds {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 1.5, Double.NaN, Double.POSITIVE_INFINITY,
                               Double.NEGATIVE_INFINITY, Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE,
                               -Double.MAX_VALUE, 2.2250738585072014E-308, 1e-310, 16777217.0, 0.1};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, Float.NaN, Float.POSITIVE_INFINITY,
                              Float.NEGATIVE_INFINITY, Float.MIN_VALUE, -Float.MIN_VALUE, Float.MAX_VALUE,
                              -Float.MAX_VALUE, 1.17549435E-38f, 1e-40f, 16777216.0f, 0.1f};
    static double sd;
    static float sf;
    double d;
    float f;

    // The element second: x op a[i].
    static int dElem(double x, double[] a, int i) {
        int m = 0;
        if (x < a[i]) m |= 1;
        if (x <= a[i]) m |= 2;
        if (x > a[i]) m |= 4;
        if (x >= a[i]) m |= 8;
        if (x == a[i]) m |= 16;
        if (x != a[i]) m |= 32;
        return m;
    }

    // The element first: a[i] op x.
    static int fElem(float[] a, int i, float x) {
        int m = 0;
        if (a[i] < x) m |= 1;
        if (a[i] <= x) m |= 2;
        if (a[i] > x) m |= 4;
        if (a[i] >= x) m |= 8;
        if (a[i] == x) m |= 16;
        if (a[i] != x) m |= 32;
        return m;
    }

    static int dStatic(double x) {
        int m = 0;
        if (x < sd) m |= 1;
        if (x <= sd) m |= 2;
        if (x > sd) m |= 4;
        if (x >= sd) m |= 8;
        if (x == sd) m |= 16;
        if (x != sd) m |= 32;
        return m;
    }

    static int fStatic(float x) {
        int m = 0;
        if (sf < x) m |= 1;
        if (x <= sf) m |= 2;
        if (sf > x) m |= 4;
        if (x >= sf) m |= 8;
        if (sf == x) m |= 16;
        if (x != sf) m |= 32;
        return m;
    }

    static int fields(FcmpFolds o, double x, float y) {
        int m = 0;
        if (x > o.d) m |= 1;
        if (o.d >= x) m |= 2;
        if (y < o.f) m |= 4;
        if (o.f <= y) m |= 8;
        if (y == o.f) m |= 16;
        if (o.d != x) m |= 32;
        return m;
    }

    // Two values made just before the compare and dead after it (strictfp:
    // x * 0.5 of MIN_VALUE is 0 only in FP-strict code).
    static strictfp int dying(double x, double y) {
        int m = 0;
        double p = x * 0.5, q = y - 1.0;
        if (p > q) m |= 1;
        double r = x + 0.25, s = -y;
        if (r <= s) m |= 2;
        float u = (float) x, v = (float) y;
        if (u >= v) m |= 4;
        return m;
    }

    // Dying values that may be -0.0 and 0.0 of each other, or NaN on both
    // sides: the compares that pop both x87 registers (strictfp as dying).
    static strictfp int dyingZeros(double x, double y) {
        int m = 0;
        double r = x * 0.5, s = -y;
        if (r <= s) m |= 1;
        double p = x * 0.25, q = y * -1.0;
        if (p < q) m |= 2;
        float u = (float) x * 2.0f, v = -(float) y;
        if (u <= v) m |= 4;
        return m;
    }

    public static void main(String[] args) {
        FcmpFolds o = new FcmpFolds();
        double[] da = new double[D.length];
        float[] fa = new float[F.length];
        for (int i = 0; i < D.length; i++) {
            StringBuilder b = new StringBuilder();
            for (int j = 0; j < D.length; j++) {
                da[j] = D[j];
                fa[j] = F[j];
                sd = D[j];
                sf = F[j];
                o.d = D[j];
                o.f = F[j];
                b.append(dElem(D[i], da, j)).append(',').append(fElem(fa, j, F[i])).append(',')
                 .append(dStatic(D[i])).append(',').append(fStatic(F[i])).append(',')
                 .append(fields(o, D[i], F[i])).append(',').append(dying(D[i], D[j])).append(',')
                 .append(dyingZeros(D[i], D[j])).append(' ');
            }
            System.out.println(i + ": " + b);
        }
    }
}
