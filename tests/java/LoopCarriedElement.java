// Loops that store a[e] and read a[e - step] on the next iteration: the
// element read is the one stored one iteration before.  Prefix sums and
// smoothing upwards and downwards over int, long, float and double arrays,
// a grid sweep, a second array that is the same object (only read, or also
// written, which must be seen), a loop that runs off the end (the elements
// stored before the exception stay), a null array, and strictfp sums near
// the double range's end.
public class LoopCarriedElement {
    static void prefixInt(int[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = a[i - 1] + a[i];
    }

    static void prefixLong(long[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = a[i - 1] * 3 + a[i];
    }

    static void smooth(double[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = (a[i - 1] + a[i]) / 2;
    }

    static void smoothFloat(float[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = (a[i - 1] + a[i]) / 3;
    }

    static void smoothDown(double[] a, int n) {
        for (int i = n - 2; i >= 0; i--) a[i] = (a[i + 1] + a[i]) * 0.75;
    }

    static void prefixDownInt(int[] a, int n) {
        for (int i = n - 2; i >= 0; i--) a[i] = a[i + 1] * 2 + a[i];
    }

    // A narrow element: the stored value is cut to a byte.
    static void wrapBytes(byte[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = (byte) (a[i - 1] + 100);
    }

    // The stencil of a relaxation sweep over rows of n.
    static void sweep(double[] g, int n) {
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                g[p] = 0.25 * (g[p - 1] + g[p + 1] + g[p - n] + g[p + n]);
            }
    }

    // b is a (only read): the carried element and b[i] agree.
    static void addOther(double[] a, double[] b, int n) {
        for (int i = 1; i < n; i++) a[i] = a[i - 1] * 0.5 + b[i];
    }

    // b is a and written after a[i]: a[i - 1] must be read back.
    static void writeOther(int[] a, int[] b, int n) {
        for (int i = 1; i < n; i++) {
            a[i] = a[i - 1] + 1;
            b[i] = b[i] * 10;
        }
    }

    // A second store into the same array at the element just stored.
    static void storeTwice(long[] a, int n) {
        for (int i = 1; i < n; i++) {
            a[i] = a[i - 1] + 5;
            a[i - 1 + 1] = a[i] * 2;
        }
    }

    // Runs one past the end: the stores made before the exception stay.
    static void offEnd(double[] a, int n) {
        for (int i = 1; i <= n; i++) a[i] = a[i - 1] + 1.5;
    }

    static strictfp void strictGrow(double[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = a[i - 1] * 4.0 + a[i];
    }

    static strictfp void strictBack(double[] a, int n) {
        for (int i = 1; i < n; i++) a[i] = (a[i - 1] * 1e10) / 1e10 + a[i];
    }

    static String show(double[] a) {
        StringBuilder s = new StringBuilder();
        for (double v : a) s.append(v).append(' ');
        return s.toString().trim();
    }

    static String show(float[] a) {
        StringBuilder s = new StringBuilder();
        for (float v : a) s.append(v).append(' ');
        return s.toString().trim();
    }

    static String show(long[] a) {
        StringBuilder s = new StringBuilder();
        for (long v : a) s.append(v).append(' ');
        return s.toString().trim();
    }

    static String show(int[] a) {
        StringBuilder s = new StringBuilder();
        for (int v : a) s.append(v).append(' ');
        return s.toString().trim();
    }

    static long sum(double[] a) {
        double s = 0;
        for (double v : a) s += v;
        return Double.doubleToLongBits(s);
    }

    public static void main(String[] args) {
        for (int round = 0; round < 3; round++) {
            int[] ia = new int[12];
            for (int i = 0; i < ia.length; i++) ia[i] = i * 7 - 20;
            prefixInt(ia, ia.length);
            System.out.println("prefixInt " + show(ia));
            prefixInt(ia, 1);

            long[] la = new long[10];
            for (int i = 0; i < la.length; i++) la[i] = 1L << (i * 5);
            prefixLong(la, la.length);
            System.out.println("prefixLong " + show(la));

            double[] da = new double[9];
            for (int i = 0; i < da.length; i++) da[i] = i * i - 3.25;
            smooth(da, da.length);
            System.out.println("smooth " + show(da));

            float[] fa = new float[9];
            for (int i = 0; i < fa.length; i++) fa[i] = i * 1.1f;
            smoothFloat(fa, fa.length);
            System.out.println("smoothFloat " + show(fa));

            double[] db = new double[9];
            for (int i = 0; i < db.length; i++) db[i] = 1.0 / (i + 1);
            smoothDown(db, db.length);
            System.out.println("smoothDown " + show(db));

            int[] ib = new int[10];
            for (int i = 0; i < ib.length; i++) ib[i] = i - 4;
            prefixDownInt(ib, ib.length);
            System.out.println("prefixDownInt " + show(ib));

            byte[] ba = new byte[8];
            ba[0] = 7;
            wrapBytes(ba, ba.length);
            StringBuilder bs = new StringBuilder();
            for (byte v : ba) bs.append(v).append(' ');
            System.out.println("wrapBytes " + bs.toString().trim());

            int n = 12;
            double[] g = new double[n * n];
            for (int i = 0; i < n; i++) g[i] = 100.0;
            for (int i = 0; i < n; i++) g[i * n] = -20.0 + i;
            for (int s = 0; s < 4; s++) sweep(g, n);
            System.out.println("sweep " + sum(g) + " " + g[n + 1] + " " + g[2 * n + 5] + " " + g[n * n - n - 2]);

            double[] dc = new double[8];
            for (int i = 0; i < dc.length; i++) dc[i] = i + 0.5;
            addOther(dc, dc, dc.length);
            System.out.println("addOther same " + show(dc));
            double[] dd = new double[8], de = new double[8];
            for (int i = 0; i < dd.length; i++) { dd[i] = i; de[i] = 10 - i; }
            addOther(dd, de, dd.length);
            System.out.println("addOther distinct " + show(dd));

            int[] ic = new int[8];
            writeOther(ic, ic, ic.length);
            System.out.println("writeOther same " + show(ic));
            int[] id = new int[8], ie = new int[8];
            for (int i = 0; i < ie.length; i++) ie[i] = i;
            writeOther(id, ie, id.length);
            System.out.println("writeOther distinct " + show(id) + " / " + show(ie));

            long[] lb = new long[7];
            storeTwice(lb, lb.length);
            System.out.println("storeTwice " + show(lb));

            double[] df = new double[6];
            try {
                offEnd(df, df.length);
                System.out.println("offEnd no exception");
            } catch (ArrayIndexOutOfBoundsException e) {
                System.out.println("offEnd caught " + show(df));
            }
            try {
                smooth(null, 5);
                System.out.println("null no exception");
            } catch (NullPointerException e) {
                System.out.println("null caught");
            }
            smooth(null, 1);

            double[] dg = new double[8];
            dg[0] = 1e300;
            for (int i = 1; i < dg.length; i++) dg[i] = -1e300 * i;
            strictGrow(dg, dg.length);
            System.out.println("strictGrow " + show(dg));
            double[] dh = new double[5];
            dh[0] = 1.7e300;
            strictBack(dh, dh.length);
            System.out.println("strictBack " + show(dh));
        }
    }
}
