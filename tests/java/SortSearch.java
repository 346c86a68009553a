import java.util.Arrays;
import java.util.Comparator;

// An open-addressing hash map, several sorts over Comparable keys and
// comparators, and binary search, with the comparison sites seeing several
// receiver classes.
public class SortSearch {
    static final class Key implements Comparable<Key> {
        final int major;
        final String minor;
        Key(int major, String minor) { this.major = major; this.minor = minor; }
        public int compareTo(Key o) {
            if (major != o.major) return major < o.major ? -1 : 1;
            return minor.compareTo(o.minor);
        }
        public boolean equals(Object o) {
            return o instanceof Key && ((Key) o).major == major && ((Key) o).minor.equals(minor);
        }
        public int hashCode() { return major * 31 + minor.hashCode(); }
    }

    // Open addressing with linear probing and tombstones.
    static final class OpenMap {
        static final Object TOMB = new Object();
        Object[] keys = new Object[16];
        long[] vals = new long[16];
        int size, used;

        int slot(Object k) { int h = k.hashCode(); h ^= h >>> 16; return h & (keys.length - 1); }

        void put(Object k, long v) {
            if ((used + 1) * 4 > keys.length * 3) grow();
            int i = slot(k);
            int tomb = -1;
            while (keys[i] != null) {
                if (keys[i] == TOMB) { if (tomb < 0) tomb = i; }
                else if (keys[i].equals(k)) { vals[i] = v; return; }
                i = (i + 1) & (keys.length - 1);
            }
            if (tomb >= 0) i = tomb; else used++;
            keys[i] = k;
            vals[i] = v;
            size++;
        }

        long get(Object k, long dflt) {
            int i = slot(k);
            while (keys[i] != null) {
                if (keys[i] != TOMB && keys[i].equals(k)) return vals[i];
                i = (i + 1) & (keys.length - 1);
            }
            return dflt;
        }

        boolean remove(Object k) {
            int i = slot(k);
            while (keys[i] != null) {
                if (keys[i] != TOMB && keys[i].equals(k)) { keys[i] = TOMB; size--; return true; }
                i = (i + 1) & (keys.length - 1);
            }
            return false;
        }

        void grow() {
            Object[] ok = keys;
            long[] ov = vals;
            keys = new Object[ok.length * 2];
            vals = new long[ok.length * 2];
            size = 0;
            used = 0;
            for (int i = 0; i < ok.length; i++) if (ok[i] != null && ok[i] != TOMB) put(ok[i], ov[i]);
        }
    }

    static <T extends Comparable<? super T>> void insertionSort(T[] a, int lo, int hi) {
        for (int i = lo + 1; i < hi; i++) {
            T x = a[i];
            int j = i - 1;
            while (j >= lo && a[j].compareTo(x) > 0) { a[j + 1] = a[j]; j--; }
            a[j + 1] = x;
        }
    }

    @SuppressWarnings("unchecked")
    static <T extends Comparable<? super T>> void mergeSort(T[] a, Object[] tmp, int lo, int hi) {
        if (hi - lo < 12) { insertionSort(a, lo, hi); return; }
        int mid = (lo + hi) >>> 1;
        mergeSort(a, tmp, lo, mid);
        mergeSort(a, tmp, mid, hi);
        int i = lo, j = mid, k = lo;
        while (i < mid && j < hi) tmp[k++] = a[j].compareTo(a[i]) < 0 ? a[j++] : a[i++];
        while (i < mid) tmp[k++] = a[i++];
        while (j < hi) tmp[k++] = a[j++];
        for (k = lo; k < hi; k++) a[k] = (T) tmp[k];
    }

    static void quickSort(long[] a, int lo, int hi) {
        while (hi - lo > 1) {
            long p = a[(lo + hi) >>> 1];
            int i = lo, j = hi - 1;
            while (i <= j) {
                while (a[i] < p) i++;
                while (a[j] > p) j--;
                if (i <= j) { long t = a[i]; a[i] = a[j]; a[j] = t; i++; j--; }
            }
            if (j - lo < hi - i) { quickSort(a, lo, j + 1); lo = i; }
            else { quickSort(a, i, hi); hi = j + 1; }
        }
    }

    static int lowerBound(long[] a, long key) {
        int lo = 0, hi = a.length;
        while (lo < hi) {
            int mid = (lo + hi) >>> 1;
            if (a[mid] < key) lo = mid + 1; else hi = mid;
        }
        return lo;
    }

    static <T> int search(T[] a, T key, Comparator<? super T> c) {
        int lo = 0, hi = a.length - 1;
        while (lo <= hi) {
            int mid = (lo + hi) >>> 1;
            int r = c.compare(a[mid], key);
            if (r < 0) lo = mid + 1;
            else if (r > 0) hi = mid - 1;
            else return mid;
        }
        return -(lo + 1);
    }

    static final Comparator<Key> BY_MINOR = new Comparator<Key>() {
        public int compare(Key a, Key b) {
            int r = a.minor.compareTo(b.minor);
            return r != 0 ? r : Integer.compare(a.major, b.major);
        }
    };
    static final Comparator<Key> REVERSED = new Comparator<Key>() {
        public int compare(Key a, Key b) { return b.compareTo(a); }
    };
    static final Comparator<Key> NATURAL = new Comparator<Key>() {
        public int compare(Key a, Key b) { return a.compareTo(b); }
    };

    public static void main(String[] args) {
        int n = 3000;
        Key[] keys = new Key[n];
        long seed = 7;
        for (int i = 0; i < n; i++) {
            seed = seed * 6364136223846793005L + 1;
            int major = (int) (seed >>> 54) - 512;
            keys[i] = new Key(major, "k" + Long.toString((seed >>> 20) & 0xfff, 36));
        }
        Key[] sorted = keys.clone();
        mergeSort(sorted, new Object[n], 0, n);
        Key[] byLib = keys.clone();
        Arrays.sort(byLib);
        int same = 0;
        for (int i = 0; i < n; i++) if (sorted[i].compareTo(byLib[i]) == 0) same++;
        boolean ordered = true;
        for (int i = 1; i < n; i++) if (sorted[i - 1].compareTo(sorted[i]) > 0) ordered = false;
        System.out.println("merge ordered " + ordered + " same " + same + " first " + sorted[0].major + sorted[0].minor
                           + " last " + sorted[n - 1].major + sorted[n - 1].minor);

        Comparator<Key>[] comps = new Comparator[] {BY_MINOR, REVERSED, NATURAL};
        long found = 0;
        for (int c = 0; c < comps.length; c++) {
            Key[] a = keys.clone();
            Arrays.sort(a, comps[c]);
            for (int i = 0; i < n; i += 3) {
                int r = search(a, keys[i], comps[c]);
                found += r >= 0 ? (comps[c].compare(a[r], keys[i]) == 0 ? 1 : 1000) : -1;
            }
            long probe = 0;
            for (int i = 0; i < 500; i++) probe += search(a, new Key(i - 250, "k" + i), comps[c]);
            System.out.println("comparator " + c + " first " + a[0].major + a[0].minor + " probe " + probe);
        }
        System.out.println("found " + found);

        OpenMap m = new OpenMap();
        for (int i = 0; i < n; i++) m.put(keys[i], i);
        for (int i = 0; i < n; i += 4) m.remove(keys[i]);
        for (int i = 0; i < n; i += 8) m.put(keys[i], -i);
        long total = 0;
        for (int rep = 0; rep < 5; rep++)
            for (int i = 0; i < n; i++) total += m.get(keys[i], 1000000) + m.get(new Key(keys[i].major, keys[i].minor), 7) + m.get(Integer.valueOf(i), 3);
        for (int i = 0; i < 2000; i++) m.put(Integer.valueOf(i * 7919), i);
        for (int i = 0; i < 2000; i++) total += m.get(Integer.valueOf(i * 7919), -5) + m.get("s" + i, 1);
        System.out.println("map size " + m.size + " cap " + m.keys.length + " total " + total);

        long[] la = new long[20000];
        for (int i = 0; i < la.length; i++) {
            seed = seed * 6364136223846793005L + 1442695040888963407L;
            la[i] = (i % 10 == 0) ? Long.MIN_VALUE + i : (i % 11 == 0) ? Long.MAX_VALUE - i : seed >> (i % 40);
        }
        long[] lb = la.clone();
        quickSort(la, 0, la.length);
        Arrays.sort(lb);
        int diff = 0;
        for (int i = 0; i < la.length; i++) if (la[i] != lb[i]) diff++;
        long lbh = 0;
        for (int i = 0; i < 20000; i += 7) lbh += lowerBound(la, lb[i]) + lowerBound(la, lb[i] + 1) + Arrays.binarySearch(la, lb[i] ^ 1);
        System.out.println("quick diff " + diff + " min " + la[0] + " max " + la[la.length - 1] + " lower " + lbh);
    }
}
