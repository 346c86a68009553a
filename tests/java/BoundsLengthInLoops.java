// Bounds checks in loop bodies whose array length is read by the compare
// itself: indexes at and past both ends (0, -1, length, MIN, MAX, i + 1 at
// the last element), empty arrays, every element width, several accesses of
// one array in one iteration, and a null array met in the middle of a loop
// (the null check comes first, also for an index that is out of range).
public class BoundsLengthInLoops {
    static int sumPairs(int[] a, int from, int to) {
        int s = 0;
        for (int i = from; i < to; i++)
            s += a[i] * 3 + a[i + 1];
        return s;
    }

    static double butterflies(double[] d, int step) {
        double t = 0;
        for (int i = 0; i < d.length; i += step) {
            double re = d[i], im = d[i + 1];
            d[i] = re - im;
            d[i + 1] = re + im;
            t += d[i] * d[i + 1];
        }
        return t;
    }

    static long mixed(byte[] b, char[] c, short[] s, long[] l, int n) {
        long t = 0;
        for (int i = 0; i < n; i++)
            t = t * 31 + b[i] + c[i] + s[i] + l[i];
        return t;
    }

    static int offset(int[] a, int delta, int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += a[i + delta];
        return s;
    }

    static int rows(int[][] m, int col) {
        int s = 0;
        for (int r = 0; r < m.length; r++)
            s += m[r][col];
        return s;
    }

    static int atLength(int[] a) {
        int s = 0;
        for (int k = 0; k < 2; k++)
            s += a[a.length - 1 + k];
        return s;
    }

    static int[] a = new int[6];
    static double[] d = new double[8];
    static byte[] b = {-128, -1, 0, 127};
    static char[] c = {0, 1, 0xFFFF, 'x'};
    static short[] s = {-32768, -1, 0, 32767};
    static long[] l = {Long.MIN_VALUE, -1, 0, Long.MAX_VALUE};
    static int[][] m = {{1, 2}, {3, 4}, null, {5}};
    static int[][] m2 = {{1, 2}, {3}};
    static final String[] NAMES = {"pairs", "pairs last", "pairs -1", "pairs MIN", "pairs MAX", "pairs empty", "pairs null", "pairs null out of range", "pairs none", "butterflies", "butterflies odd", "butterflies step 3", "mixed", "mixed short", "mixed null", "offset +2", "offset +3", "offset -1", "offset MAX", "rows", "rows col 1", "rows null row", "at length", "at length empty"};

    static long run(int which) {
        switch (which) {
        case 0: return sumPairs(a, 0, 5);
        case 1: return sumPairs(a, 0, 6);
        case 2: return sumPairs(a, -1, 2);
        case 3: return sumPairs(a, Integer.MIN_VALUE, Integer.MIN_VALUE + 1);
        case 4: return sumPairs(a, Integer.MAX_VALUE - 1, Integer.MAX_VALUE);
        case 5: return sumPairs(new int[0], 0, 1);
        case 6: return sumPairs(null, 0, 1);
        case 7: return sumPairs(null, -5, 1);
        case 8: return sumPairs(null, 0, 0);
        case 9: return (long) (butterflies(d.clone(), 2) * 1000);
        case 10: return (long) butterflies(new double[5], 2);
        case 11: return (long) butterflies(new double[7], 3);
        case 12: return mixed(b, c, s, l, 4);
        case 13: return mixed(b, new char[3], s, l, 4);
        case 14: return mixed(b, c, null, l, 2);
        case 15: return offset(a, 2, 4);
        case 16: return offset(a, 3, 4);
        case 17: return offset(a, -1, 3);
        case 18: return offset(a, Integer.MAX_VALUE, 1);
        case 19: return rows(m2, 0);
        case 20: return rows(m2, 1);
        case 21: return rows(m, 0);
        case 22: return atLength(a);
        case 23: return atLength(new int[0]);
        default: return -1;
        }
    }

    static void attempt(int which) {
        String what = NAMES[which];
        try {
            System.out.println(what + ": " + run(which));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println(what + ": AIOOBE " + e.getMessage());
        } catch (NullPointerException e) {
            System.out.println(what + ": NPE");
        }
    }

    public static void main(String[] args) {
        for (int i = 0; i < a.length; i++)
            a[i] = i * i - 3;
        for (int i = 0; i < d.length; i++)
            d[i] = i == 3 ? -0.0 : i * 0.5;
        for (int rep = 0; rep < 3; rep++)
            for (int k = 0; k < NAMES.length; k++)
                attempt(k);
    }
}
