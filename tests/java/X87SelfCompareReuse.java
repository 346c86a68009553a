// A double compared with itself (an inlined NaN test of a helper's result)
// whose local is then reused for a float: the compare works on copies of
// the double's x87 entry, and the float written over the same local later
// must find that entry released, not still held for the compare.
public class X87SelfCompareReuse {
    static long cs;
    static void mix(int v) { cs = cs * 31 + v; }
    static void mixZ(boolean v) { cs = cs * 31 + (v ? 1231 : 1237); }
    static boolean below(double p0, double p1) { return p1 < p0; }
    static float twiceAnd33(float p0, double p1) { return (float) ((p0 + p0) + 33.0f); }
    static final double[] D = { -0.0, -7.5, 0.3, Double.POSITIVE_INFINITY, 3.0, 1e4 };
    static final float[] F = { -1.0f, Float.NaN, 0.1f, 0.5f, 3.0f, 1024.0f };

    static void mixed(int r) {
        for (int i = 0; i < 2; i++) {
            double x = D[(r + i) % D.length];
            float y = F[(r * 3 + i) % F.length];
            mixZ(Double.isNaN(twiceAnd33(y, x)));
            if (twiceAnd33(y, x) == twiceAnd33(y, x)) mix(0); else mix(17);
            if (twiceAnd33(y, x) >= x) mix(4); else mix(10);
            mixZ(below(y, x) ^ true);
            mixZ(Double.isNaN(twiceAnd33(y, x)));
            if (twiceAnd33(y, x) >= x) mix(2); else mix(13);
            mixZ(below(y, x) ^ true);
        }
    }

    public static void main(String[] args) {
        for (int r = 0; r < 3000; r++) {
            mixed(r);
            if (r % 1000 == 999)
                System.out.println(r + " " + cs);
        }
    }
}
