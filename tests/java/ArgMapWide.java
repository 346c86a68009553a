// Long, float and double constants passed to inlined callees: lconst, fconst
// and dconst arguments are read in place by the body (both words of a long
// or double), ldc constants (Long.MIN_VALUE, -0.0, NaN, the extreme floats)
// get locals of their own.  The callees store, compare and return the
// values; the sign of a zero shows through 1/x, a NaN through its compares.
public class ArgMapWide {
    static long lf;
    static float ff;
    static double df;
    long[] la = new long[2];
    float[] fa = new float[2];
    double[] da = new double[2];

    static long lstore(long v) { lf = v; return lf ^ (v >>> 63); }
    static int lcmp(long a, long b) { return a < b ? -1 : a == b ? 0 : 1; }
    static long lret(long v) { return v; }
    static float fstore(float v) { ff = v; return ff; }
    static int fcmp(float a, float b) { return (a < b ? 1 : 0) | (a == b ? 2 : 0) | (a > b ? 4 : 0) | (a != a ? 8 : 0); }
    static float finv(float v) { return 1.0f / v; }
    static double dstore(double v) { df = v; return df; }
    static int dcmp(double a, double b) { return (a < b ? 1 : 0) | (a == b ? 2 : 0) | (a > b ? 4 : 0) | (a != a ? 8 : 0); }
    static double dinv(double v) { return 1.0 / v; }
    static double mix(long x, float f, int i, double d) { return x + f * i + d; }
    static double nested(double v, long w) { return dinv(v) + lret(w) + dcmp(v, v); }   // v and w map through
    void elems(long l, float f, double d) { la[1] = l; fa[1] = f; da[1] = d; }

    static long small(int n) {
        long r = 0;
        for (int i = 0; i < n; i++) {
            r += lstore(0L) + lstore(1L) + lcmp(0L, 1L) + lcmp(1L, 1L) + lret(1L);
            r += (long) (fstore(0.0f) + fstore(1.0f) + fstore(2.0f) + finv(2.0f) + finv(0.0f));
            r += fcmp(0.0f, 1.0f) + fcmp(2.0f, 2.0f) + fcmp(1.0f, 0.0f);
            r += (long) (dstore(0.0) + dstore(1.0) + dinv(1.0)) + dcmp(0.0, 1.0) + dcmp(1.0, 1.0);
            r += (long) (mix(1L, 2.0f, i, 1.0) + mix(0L, 0.0f, i, 0.0));
            r += (long) nested(1.0, 1L) + (long) nested(0.0, 0L);
        }
        return r;
    }

    // The extremes come from ldc: each call gets a fresh local (but
    // finv(0.0f) and dinv(0.0), whose fconst_0 and dconst_0 map).
    static void ledges(long[] r, int[] c) {
        r[0] = lstore(Long.MIN_VALUE);
        r[1] = lstore(Long.MAX_VALUE);
        c[0] = lcmp(Long.MIN_VALUE, Long.MAX_VALUE);
        c[1] = lcmp(Long.MAX_VALUE, Long.MIN_VALUE);
        r[2] = lret(Long.MIN_VALUE);
        r[3] = lret(-1L);
    }

    static void fedges(float[] r, int[] c) {
        r[0] = fstore(-0.0f);
        r[1] = finv(-0.0f);
        r[2] = finv(0.0f);
        r[3] = fstore(Float.MIN_VALUE);
        r[4] = finv(Float.MIN_VALUE);
        r[5] = fstore(Float.NaN);
        r[6] = fstore(Float.MAX_VALUE);
        c[0] = fcmp(Float.NaN, Float.NaN);
        c[1] = fcmp(-0.0f, 0.0f);
        c[2] = fcmp(Float.MAX_VALUE, Float.POSITIVE_INFINITY);
    }

    static void dedges(double[] r, int[] c) {
        r[0] = dstore(-0.0);
        r[1] = dinv(-0.0);
        r[2] = dinv(0.0);
        r[3] = dstore(Double.MAX_VALUE);
        r[4] = dinv(Double.MAX_VALUE);
        r[5] = dstore(Double.MIN_VALUE);
        r[6] = dinv(Double.MIN_VALUE);
        r[7] = dstore(Double.NaN);
        c[0] = dcmp(Double.NaN, 0.0);
        c[1] = dcmp(-0.0, 0.0);
        c[2] = dcmp(Double.MAX_VALUE, Double.POSITIVE_INFINITY);
    }

    static void mixes(double[] r) {
        r[0] = mix(Long.MIN_VALUE, Float.MIN_VALUE, 3, -0.0);
        r[1] = mix(1L, 1.0f, -1, Double.MAX_VALUE);
        r[2] = nested(-0.0, Long.MIN_VALUE);
        r[3] = nested(Double.NaN, 0L);
        r[4] = nested(0.0, 1L);
        r[5] = nested(1.0, 0L);
    }

    static String edges() {
        long[] l = new long[4];
        float[] f = new float[7];
        double[] d = new double[8];
        double[] m = new double[6];
        int[] c = new int[3];
        StringBuilder b = new StringBuilder();
        ledges(l, c);
        for (long v : l) b.append(v).append(' ');
        b.append(c[0]).append(c[1]).append(' ');
        fedges(f, c);
        for (float v : f) b.append(v).append(' ');
        b.append(c[0]).append(c[1]).append(c[2]).append(' ');
        dedges(d, c);
        for (double v : d) b.append(v).append(' ');
        b.append(c[0]).append(c[1]).append(c[2]).append(' ');
        mixes(m);
        for (double v : m) b.append(v).append(' ');
        return b.toString();
    }

    String stores() {
        elems(0L, 0.0f, 0.0);
        String s = la[1] + " " + fa[1] + " " + da[1] + " " + (1 / fa[1]) + " " + (1 / da[1]);
        elems(1L, 2.0f, 1.0);
        s += " " + la[1] + " " + fa[1] + " " + da[1];
        elems(Long.MIN_VALUE, -0.0f, -0.0);
        s += " " + la[1] + " " + fa[1] + " " + da[1] + " " + (1 / fa[1]) + " " + (1 / da[1]);
        elems(Long.MAX_VALUE, Float.NaN, Double.MIN_VALUE);
        return s + " " + la[1] + " " + fa[1] + " " + da[1];
    }

    public static void main(String[] args) {
        ArgMapWide o = new ArgMapWide();
        for (int k = 0; k < 3; k++) {
            System.out.println(small(200));
            System.out.println(edges());
            System.out.println(o.stores());
            System.out.println(lf + " " + ff + " " + df);
        }
    }
}
