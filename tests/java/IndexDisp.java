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

    // Grid sweeps: p = y * n + x, neighbours p - 1 and p + 1 (constants),
    // p - n - 1 and p + n + 1 reach the first and the last element.  p is
    // read again after the store, so it is alive at the folded accesses.
    static long longs(long[] a, int n) {
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                a[p - 1] = a[p + 1] * 3 + a[p - n - 1] - a[p + n + 1];
                a[p]++;
            }
        long s = 0;
        for (int i = 0; i < a.length; i++) s = s * 31 + a[i];
        return s;
    }

    static int floats(float[] a, int n) {
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                a[p + 1] = a[p - 1] * 0.5f;
                a[p] += 1.0f;
            }
        // Here the read of a[p] is p's last: the sum p + 1 is made before it.
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                a[p + 1] = a[p - 1] * 0.5f + a[p];
            }
        int s = 0;
        for (int i = 0; i < a.length; i++) s = s * 31 + Float.floatToIntBits(a[i]);
        return s;
    }

    static int ints(int[] a, int n) {
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                a[p - 1] = a[p + 1] * 3 + a[p + n + 1];
                a[p] = a[p] - 7;
            }
        int s = 0;
        for (int i = 0; i < a.length; i++) s = s * 17 + a[i];
        return s;
    }

    static int smalls(byte[] b, char[] c, short[] h, int n) {
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                b[p + 1] = (byte) (b[p - 1] * 3 + 100);
                b[p] ^= 5;
            }
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                c[p - 1] = (char) (c[p + 1] * 3 + 40000);
                c[p] += 2;
            }
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                h[p + 1] = (short) (h[p - 1] * 3 - 30000);
                h[p] -= 2;
            }
        int s = 0;
        for (int i = 0; i < b.length; i++) s = s * 17 + b[i] + c[i] * 3 + h[i] * 5;
        return s;
    }

    static int objects(Object[] o, int n) {
        for (int y = 1; y < n - 1; y++)
            for (int x = 1; x < n - 1; x++) {
                int p = y * n + x;
                o[p - 1] = o[p + 1];
                o[p] = o[p - 1];
            }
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

    // The counter's step reuses the index sum: j + 1 is both r[j + 1] and
    // the next j, read again by the loop test; r[j - 1] and r[j + 1] reach
    // the first and the last element.
    static double stepSweep(double[] r, double[] up, int n) {
        for (int j = 1; j < n - 1; j++)
            r[j] = 0.25 * (up[j] + r[j - 1] + r[j + 1]) + r[j];
        double s = 0;
        for (int i = 0; i < r.length; i++) s += r[i] * (i + 1);
        return s;
    }

    // Steps of 3 and -1 from a negative and a high start; the last one also
    // reads the sum as a value.
    static long steps(int[] a, long[] l) {
        for (int j = -3; j < a.length - 3; j += 3)
            a[j + 3] += j;
        for (int j = l.length - 1; j > 0; j--)
            l[j - 1] += l[j] * 3;
        long s = 0;
        for (int j = 0; j < a.length - 1; j++)
            s += a[j + 1] * (long) (j + 1);
        for (int i = 0; i < a.length; i++) s = s * 31 + a[i];
        for (int i = 0; i < l.length; i++) s = s * 31 + l[i];
        return s;
    }

    // j starts negative: j + 1 reaches the first element, and the store after
    // the step indexes with the new j.
    static void negStep(int[] a, int[] b, int n) {
        for (int j = -1; j < n - 1; j++)
            b[j + 1] = a[j + 1] * 2 + j;
    }

    // Runs past the end: the copy made before the raise stays visible.
    static void stepOffEnd(int[] a, int[] b, int n) {
        for (int j = 0; j < n; j++)
            b[j] = a[j + 1] * 2;
    }

    public static void main(String[] args) {
        int n = 12;
        double[] g = new double[n * n];
        for (int i = 0; i < g.length; i++) g[i] = (i * 37) % 101;
        for (int r = 0; r < 3; r++) relax(g, n);
        System.out.println("relax " + Math.round(relax(g, n) * 1000));

        long[] l = new long[n * n];
        for (int i = 0; i < l.length; i++) l[i] = i * 7 - 100;
        System.out.println("longs " + longs(l, n));

        float[] f = new float[n * n];
        for (int i = 0; i < f.length; i++) f[i] = i * 1.25f - 3;
        System.out.println("floats " + floats(f, n));

        int[] a = new int[n * n];
        for (int i = 0; i < a.length; i++) a[i] = i * i - 50;
        System.out.println("ints " + ints(a, n));

        byte[] by = new byte[n * n];
        char[] ch = new char[n * n];
        short[] sh = new short[n * n];
        for (int i = 0; i < by.length; i++) { by[i] = (byte) (i * 11); ch[i] = (char) (i * 1000); sh[i] = (short) (i * -300); }
        System.out.println("smalls " + smalls(by, ch, sh, n));

        Object[] o = new Object[n * n];
        for (int i = 0; i < o.length; i++) o[i] = Integer.valueOf(i * 13);
        System.out.println("objects " + objects(o, n));

        int[] w = new int[50];
        for (int i = 0; i < w.length; i++) w[i] = i * 3;
        System.out.println("shifted " + shifted(w) + " " + w[0] + " " + w[49]);

        int[] v = new int[30];
        for (int i = 0; i < v.length; i++) v[i] = i - 9;
        System.out.println("sum also value " + sumAlsoValue(v) + " " + v[29]);

        int[] e = new int[10];
        for (int i = 0; i < e.length; i++) e[i] = i * i;
        System.out.println("off end " + offEnd(e, 9) + " " + offEnd(e, 10));

        double[] r = new double[20], up = new double[20];
        for (int i = 0; i < r.length; i++) { r[i] = (i * 7) % 5; up[i] = i * 0.5; }
        for (int k = 0; k < 3; k++) stepSweep(r, up, r.length);
        System.out.println("step sweep " + Math.round(stepSweep(r, up, r.length) * 1000));

        int[] sa = new int[31];
        long[] sl = new long[17];
        for (int i = 0; i < sa.length; i++) sa[i] = i * i - 40;
        for (int i = 0; i < sl.length; i++) sl[i] = i - 8;
        System.out.println("steps " + steps(sa, sl) + " " + sa[0] + " " + sa[30] + " " + sl[0]);

        int[] na = new int[9], nb = new int[9];
        for (int i = 0; i < na.length; i++) na[i] = 100 - i * 7;
        negStep(na, nb, 9);
        System.out.println("neg step " + java.util.Arrays.toString(nb));

        int[] src = new int[8], dst = new int[8];
        for (int i = 0; i < src.length; i++) src[i] = i + 1;
        stepOffEnd(src, dst, 7);
        dst = new int[8];
        try {
            stepOffEnd(src, dst, 8);
            System.out.println("step off end: no raise");
        } catch (ArrayIndexOutOfBoundsException x) {
            System.out.println("step off end " + java.util.Arrays.toString(dst));
        }
    }
}
