// Element loads in a loop whose values are dropped (kept only for their
// null and bounds checks) beside loads of the same element whose values are
// used.  A used load must never take its value from a dropped one.
public class LoopDeadLoads {
    static void doubles(double[] a, double[] out, double f) {
        for (int i = 0; i < a.length; i++) {
            double dead = a[i] * f + a[i];
            out[i] = a[i] - f;
        }
    }

    // The used load first, then a dropped one, then a used one again.
    static double usedFirst(double[] a, double f) {
        double s = 0;
        for (int i = 0; i < a.length; i++) {
            double x = a[i];
            double dead = a[i] * 2;
            s = s * f + x - a[i] / 4;
        }
        return s;
    }

    static void floats(float[] a, float[] out, float f) {
        for (int i = 0; i < a.length; i++) {
            float dead = a[i] * f;
            float dead2 = a[i] + f;
            out[i] = a[i] * 3 - f;
        }
    }

    static long ints(int[] a, int k) {
        long s = 0;
        for (int i = 0; i < a.length; i++) {
            int dead = a[i] * k;
            s = s * 31 + (a[i] ^ k);
        }
        return s;
    }

    static long longs(long[] a, long k) {
        long s = 0;
        for (int i = 0; i < a.length; i++) {
            long dead = a[i] + k;
            s = s * 17 + a[i] * k;
        }
        return s;
    }

    static void rows(double[][] m, double[][] out, double k) {
        for (int i = 0; i < m.length; i++)
            for (int j = 0; j < m[i].length; j++) {
                double dead = m[i][j] * k;
                out[i][j] = m[i][j] + k;
            }
    }

    static long bits(double[] v) {
        long h = 0;
        for (int i = 0; i < v.length; i++)
            h = h * 31 + Double.doubleToLongBits(v[i]);
        return h;
    }

    public static void main(String[] args) {
        double[] d = {3, 0.1, -0d, 1e308, Double.MIN_VALUE, 1, Double.NaN, -2.5, 5};
        float[] f = {3, 0.1f, -0f, 3e38f, Float.MIN_VALUE, 1, Float.NaN, -2.5f, 5};
        int[] n = {7, -3, 0, Integer.MAX_VALUE, Integer.MIN_VALUE, 12345};
        long[] l = {7, -3, 0, Long.MAX_VALUE, Long.MIN_VALUE, 1234567890123L};
        double[] u = {3, 0.1, -2.5, 5, 1e-3, 1e300};
        double[][] m = {{1, 2, 3}, {0.5, -0.25}, {}, {1e300, -1e300, 7}};
        double[] out = new double[d.length];
        float[] fout = new float[f.length];
        double[][] mout = {new double[3], new double[2], new double[0], new double[3]};
        double us = 0;
        long is = 0, ls = 0;
        for (int rep = 0; rep < 2000; rep++) {
            doubles(d, out, rep % 3 * 0.5);
            floats(f, fout, rep % 5 * 0.25f);
            rows(m, mout, rep % 4);
            us += usedFirst(u, 0.5);
            is += ints(n, rep);
            ls += longs(l, rep);
        }
        System.out.println("doubles " + bits(out));
        long fh = 0;
        for (int i = 0; i < fout.length; i++)
            fh = fh * 31 + Float.floatToIntBits(fout[i]);
        System.out.println("floats " + fh);
        long mh = 0;
        for (int i = 0; i < mout.length; i++)
            mh = mh * 31 + bits(mout[i]);
        System.out.println("rows " + mh);
        System.out.println("usedFirst " + us);
        System.out.println("ints " + is);
        System.out.println("longs " + ls);
        try {
            doubles(d, new double[2], 1);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("short out");
        }
        try {
            floats(null, fout, 1);
        } catch (NullPointerException e) {
            System.out.println("null in");
        }
    }
}
