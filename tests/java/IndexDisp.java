// Element indexes of the form x + c and x - c (c a constant) in loops whose
// bounds checks can go: loads and stores of every element type, the first
// and the last element reached through the constant, a negative x whose sum
// lies inside the array, an index sum that is also read as a value, and a
// sweep that runs off the end.  Each case prints a checksum.
public class IndexDisp {
    static double relax(double[] g, int n) {
        for (int y = 1; y < n - 1; y++) {
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                g[p] = 0.25 * (g[p - 1] + g[p + 1] + g[p - n] + g[p + n]);
            }
        }
        double s = 0;
        for (int i = 0; i < g.length; i++) s += g[i] * (i % 7 + 1);
        return s;
    }

    // a[i - 1] and a[i + 1] reach the first and the last element.
    static long ints(int[] a, int[] b) {
        for (int i = 1; i < a.length - 1; i++) b[i - 1] = a[i - 1] * 3 + a[i + 1] - b[i + 1];
        long s = 0;
        for (int i = 0; i < b.length; i++) s = s * 31 + b[i];
        return s;
    }

    static long longs(long[] a) {
        for (int i = 0; i < a.length - 2; i++) a[i + 2] = a[i] + a[i + 1] * 3 - 7L;
        long s = 0;
        for (int i = 0; i < a.length; i++) s ^= a[i] + i;
        return s;
    }

    static float floats(float[] a, float[] b) {
        for (int i = 2; i < a.length; i++) b[i - 2] = a[i - 2] * 0.5f + a[i - 1];
        float s = 0;
        for (int i = 0; i < b.length; i++) s += b[i] * (i + 1);
        return s;
    }

    static int bytes(byte[] a, char[] c, short[] h) {
        for (int i = 0; i < a.length - 3; i++) {
            a[i + 3] = (byte) (a[i + 1] + a[i] * 5 + 100);
            c[i + 1] = (char) (c[i] + a[i + 2] + 40000);
            h[i + 2] = (short) (h[i + 1] - c[i + 3] * 7);
        }
        int s = 0;
        for (int i = 0; i < a.length; i++) s = s * 17 + a[i] + c[i] * 3 + h[i] * 5;
        return s;
    }

    static int objects(Object[] o, String[] names) {
        for (int i = 1; i < o.length; i++) o[i - 1] = names[i % names.length] + o[i].hashCode() % 3;
        int s = 0;
        for (int i = 0; i < o.length; i++) s = s * 7 + o[i].hashCode();
        return s;
    }

    // x runs negative; x + 1000 is the element.
    static long shifted(int[] a) {
        long s = 0;
        for (int x = -1000; x < a.length - 1000; x++) {
            a[x + 1000] += x;
            s += a[x + 1000] * (long) (x & 15);
        }
        return s;
    }

    // The sum is an index and a value: it must still be made.
    static long sumAlsoValue(int[] a) {
        long s = 0;
        for (int i = 0; i < a.length - 2; i++) {
            int k = i + 2;
            a[k] = a[k] + k;
            s += k * (long) a[i + 1];
        }
        return s;
    }

    // The sweep runs past the end: the access at n + 1 raises.
    static long offEnd(int[] a, int n) {
        long s = 0;
        try {
            for (int i = 0; i < n; i++) s += a[i + 1] - a[i];
        } catch (ArrayIndexOutOfBoundsException e) {
            return s * 1000 + 999;
        }
        return s;
    }

    public static void main(String[] args) {
        int n = 12;
        double[] g = new double[n * n];
        for (int i = 0; i < g.length; i++) g[i] = (i * 37) % 101;
        for (int r = 0; r < 3; r++) relax(g, n);
        System.out.println("relax " + Math.round(relax(g, n) * 1000));

        int[] a = new int[40], b = new int[40];
        for (int i = 0; i < a.length; i++) { a[i] = i * i - 50; b[i] = 7 * i; }
        System.out.println("ints " + ints(a, b));

        long[] l = new long[30];
        l[0] = 1; l[1] = -2;
        System.out.println("longs " + longs(l));

        float[] f = new float[25], fb = new float[25];
        for (int i = 0; i < f.length; i++) f[i] = i * 1.25f - 3;
        System.out.println("floats " + floats(f, fb));

        byte[] by = new byte[33];
        char[] ch = new char[33];
        short[] sh = new short[33];
        for (int i = 0; i < by.length; i++) { by[i] = (byte) (i * 11); ch[i] = (char) (i * 1000); sh[i] = (short) (i * -300); }
        System.out.println("bytes " + bytes(by, ch, sh));

        Object[] o = new Object[20];
        for (int i = 0; i < o.length; i++) o[i] = Integer.valueOf(i * 13);
        System.out.println("objects " + objects(o, new String[] {"a", "bb", "ccc"}));

        int[] w = new int[50];
        for (int i = 0; i < w.length; i++) w[i] = i * 3;
        System.out.println("shifted " + shifted(w) + " " + w[0] + " " + w[49]);

        int[] v = new int[30];
        for (int i = 0; i < v.length; i++) v[i] = i - 9;
        System.out.println("sum also value " + sumAlsoValue(v) + " " + v[29]);

        int[] e = new int[10];
        for (int i = 0; i < e.length; i++) e[i] = i * i;
        System.out.println("off end " + offEnd(e, 9) + " " + offEnd(e, 10));
    }
}
