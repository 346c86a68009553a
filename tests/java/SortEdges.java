import java.util.Arrays;
import java.util.Comparator;

// Hand-written quick, merge, heap and shell sorts over int, long, double and
// Object arrays, compared with Arrays.sort; doubles follow its total order
// (-0.0 before 0.0, NaN last).
public class SortEdges {
    static int cmpD(double a, double b) { return Double.compare(a, b); }

    static void quick(int[] a, int lo, int hi) {
        while (lo < hi) {
            int p = a[(lo + hi) >>> 1], i = lo, j = hi;
            while (i <= j) {
                while (a[i] < p) i++;
                while (a[j] > p) j--;
                if (i <= j) { int t = a[i]; a[i] = a[j]; a[j] = t; i++; j--; }
            }
            if (j - lo < hi - i) { quick(a, lo, j); lo = i; }
            else { quick(a, i, hi); hi = j; }
        }
    }

    static void merge(long[] a, long[] tmp, int lo, int hi) {
        if (hi - lo < 2) return;
        int mid = (lo + hi) >>> 1;
        merge(a, tmp, lo, mid);
        merge(a, tmp, mid, hi);
        int i = lo, j = mid, k = lo;
        while (i < mid && j < hi) tmp[k++] = a[j] < a[i] ? a[j++] : a[i++];
        while (i < mid) tmp[k++] = a[i++];
        while (j < hi) tmp[k++] = a[j++];
        System.arraycopy(tmp, lo, a, lo, hi - lo);
    }

    static void heap(double[] a) {
        int n = a.length;
        for (int i = n / 2 - 1; i >= 0; i--) sift(a, i, n);
        for (int end = n - 1; end > 0; end--) {
            double t = a[0]; a[0] = a[end]; a[end] = t;
            sift(a, 0, end);
        }
    }

    static void sift(double[] a, int i, int n) {
        double v = a[i];
        while (true) {
            int c = 2 * i + 1;
            if (c >= n) break;
            if (c + 1 < n && cmpD(a[c + 1], a[c]) > 0) c++;
            if (cmpD(a[c], v) <= 0) break;
            a[i] = a[c];
            i = c;
        }
        a[i] = v;
    }

    static void shell(Object[] a, Comparator<Object> c) {
        int h = 1;
        while (h < a.length / 3) h = 3 * h + 1;
        for (; h >= 1; h /= 3) {
            for (int i = h; i < a.length; i++) {
                Object v = a[i];
                int j = i;
                while (j >= h && c.compare(a[j - h], v) > 0) { a[j] = a[j - h]; j -= h; }
                a[j] = v;
            }
        }
    }

    static final class Item {
        final String name; final int rank;
        Item(String n, int r) { name = n; rank = r; }
        public String toString() { return name + rank; }
    }

    static int seed = 42;
    static int next() { seed = seed * 1664525 + 1013904223; return seed; }

    static String head(double[] a, int n) {
        StringBuilder sb = new StringBuilder("[");
        int from = a.length > n ? a.length / 2 : 0;
        for (int i = from; i < Math.min(from + n, a.length); i++) sb.append(i == from ? "" : " ").append(a[i]);
        return sb.append(a.length > n ? " ...]" : "]").toString();
    }

    static boolean sameBits(double[] x, double[] y) {
        for (int i = 0; i < x.length; i++)
            if (Double.doubleToLongBits(x[i]) != Double.doubleToLongBits(y[i])) return false;
        return true;
    }

    public static void main(String[] args) {
        int[] sizes = { 0, 1, 2, 7, 100, 2000 };
        for (int si = 0; si < sizes.length; si++) {
            int n = sizes[si];
            int[] ia = new int[n];
            long[] la = new long[n];
            double[] da = new double[n];
            for (int i = 0; i < n; i++) {
                int r = next();
                switch (i % 9) {
                    case 0: ia[i] = Integer.MIN_VALUE; break;
                    case 1: ia[i] = Integer.MAX_VALUE; break;
                    case 2: ia[i] = 0; break;
                    default: ia[i] = r % 1000;
                }
                la[i] = (i % 7 == 0) ? Long.MIN_VALUE + i : ((long) r << 20) ^ i;
                switch (i % 11) {
                    case 0: da[i] = Double.NaN; break;
                    case 1: da[i] = -0.0; break;
                    case 2: da[i] = 0.0; break;
                    case 3: da[i] = Double.NEGATIVE_INFINITY; break;
                    case 4: da[i] = Double.MIN_VALUE * ((r & 3) | 1); break;
                    case 5: da[i] = Double.POSITIVE_INFINITY; break;
                    default: da[i] = (r % 100) / 8.0;
                }
            }
            int[] ib = (int[]) ia.clone(); long[] lb = (long[]) la.clone(); double[] db = (double[]) da.clone();
            quick(ia, 0, n - 1);
            merge(la, new long[n], 0, n);
            heap(da);
            Arrays.sort(ib); Arrays.sort(lb); Arrays.sort(db);
            long ih = 0, lh = 0;
            for (int i = 0; i < n; i++) { ih = ih * 31 + ia[i]; lh = lh * 131 + la[i]; }
            System.out.println("n=" + n + " int " + Arrays.equals(ia, ib) + " " + ih + " long " + Arrays.equals(la, lb)
                    + " " + lh + " double " + sameBits(da, db) + " " + head(da, 8));
            if (n > 0) System.out.println("  last double " + da[n - 1] + " first long " + la[0] + " first int " + ia[0]);
        }

        String[] names = { "pear", "apple", "fig", "kiwi", "date", "lime" };
        Item[] items = new Item[300];
        for (int i = 0; i < items.length; i++) items[i] = new Item(names[(next() >>> 7) % names.length], (next() >>> 9) % 5);
        Object[] copy = (Object[]) items.clone();
        Comparator<Object> byName = new Comparator<Object>() {
            public int compare(Object x, Object y) {
                Item a = (Item) x, b = (Item) y;
                int c = a.name.compareTo(b.name);
                return c != 0 ? c : b.rank - a.rank;
            }
        };
        shell(items, byName);
        Arrays.sort(copy, byName);
        boolean same = true;
        for (int i = 0; i < items.length; i++) same &= ((Item) copy[i]).toString().equals(items[i].toString());
        System.out.println("objects same=" + same + " first=" + items[0] + " mid=" + items[150] + " last=" + items[299]);

        Integer[] boxed = new Integer[500];
        for (int i = 0; i < boxed.length; i++) boxed[i] = Integer.valueOf(next() % 50);
        Arrays.sort(boxed);
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < boxed.length; i += 50) sb.append(boxed[i]).append(' ');
        System.out.println("boxed " + sb);

        double[] edge = { 0.0, -0.0, Double.NaN, -1.0, Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE,
                -Double.MAX_VALUE, Double.NEGATIVE_INFINITY, Double.POSITIVE_INFINITY, Double.NaN, -0.0 };
        double[] e2 = (double[]) edge.clone();
        heap(edge);
        Arrays.sort(e2);
        System.out.println("edges " + sameBits(edge, e2) + " " + head(edge, 12));
        float[] fe = { 0f, -0f, Float.NaN, -1f, Float.MIN_VALUE, Float.NEGATIVE_INFINITY, 3.5f, -0f };
        Arrays.sort(fe);
        StringBuilder fs = new StringBuilder();
        for (int i = 0; i < fe.length; i++) fs.append(fe[i]).append(' ');
        System.out.println("floats " + fs);
    }
}
