// System.arraycopy on long[] and double[] (and a few narrower kinds) with
// overlapping ranges in both directions, used as a gap buffer and a ring.
public class ArrayShift {
    static long[] ring = new long[64];
    static int head, size;

    static void insertAt(long[] a, int len, int pos, long v) {
        System.arraycopy(a, pos, a, pos + 1, len - pos);
        a[pos] = v;
    }
    static long removeAt(long[] a, int len, int pos) {
        long v = a[pos];
        System.arraycopy(a, pos + 1, a, pos, len - pos - 1);
        a[len - 1] = 0;
        return v;
    }

    static long sortedInsertSum(int n) {
        long[] a = new long[n];
        int len = 0;
        long seed = 99;
        for (int i = 0; i < n; i++) {
            seed = seed * 6364136223846793005L + 1;
            long v = seed >> 40;
            int lo = 0, hi = len;
            while (lo < hi) {
                int mid = (lo + hi) >>> 1;
                if (a[mid] < v) lo = mid + 1; else hi = mid;
            }
            insertAt(a, len++, lo, v);
        }
        long h = 0;
        for (int i = 0; i < len; i++) {
            if (i > 0 && a[i - 1] > a[i]) return -1;
            h = h * 31 + a[i];
        }
        while (len > n / 2) h ^= removeAt(a, len--, len / 3);
        return h;
    }

    static double smooth(double[] d, int rounds) {
        double[] tmp = new double[d.length];
        for (int r = 0; r < rounds; r++) {
            // shift right by one inside the same array, then average
            System.arraycopy(d, 0, tmp, 0, d.length);
            System.arraycopy(d, 0, d, 1, d.length - 1);
            for (int i = 0; i < d.length; i++) d[i] = (d[i] + tmp[i]) * 0.5;
            System.arraycopy(d, 2, d, 0, d.length - 2);
        }
        double s = 0;
        for (int i = 0; i < d.length; i++) s += d[i];
        return s;
    }

    static String show(long[] a) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < a.length; i++) sb.append(a[i]).append(i + 1 < a.length ? "," : "");
        return sb.toString();
    }
    static String show(double[] a) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < a.length; i++) sb.append(a[i]).append(i + 1 < a.length ? "," : "");
        return sb.toString();
    }

    public static void main(String[] args) {
        long[] a = new long[10];
        for (int i = 0; i < a.length; i++) a[i] = (long) i << 33 | i;
        System.arraycopy(a, 0, a, 3, 7);
        System.out.println("right 3: " + show(a));
        System.arraycopy(a, 4, a, 1, 6);
        System.out.println("left 3: " + show(a));
        System.arraycopy(a, 2, a, 2, 5);
        System.out.println("self: " + show(a));

        double[] d = { 1.5, -0.0, Double.NaN, Double.MAX_VALUE, Double.MIN_VALUE, 4, 5, 6 };
        System.arraycopy(d, 0, d, 1, 7);
        System.out.println("doubles right: " + show(d));
        System.arraycopy(d, 3, d, 0, 5);
        System.out.println("doubles left: " + show(d));

        for (int n = 10; n <= 1000; n *= 10) System.out.println("sortedInsert(" + n + ") = " + sortedInsertSum(n));
        long total = 0;
        for (int rep = 0; rep < 60; rep++) total += sortedInsertSum(200 + rep);
        System.out.println("sortedInsert total = " + total);

        double[] wave = new double[100];
        for (int i = 0; i < wave.length; i++) wave[i] = (i % 10) * 1.25 - (i % 3);
        System.out.println("smooth = " + smooth(wave, 300));

        // ring buffer of longs compacted with arraycopy when it wraps
        long sum = 0;
        for (int i = 0; i < 5000; i++) {
            if (head + size == ring.length) {
                System.arraycopy(ring, head, ring, 0, size);
                for (int k = size; k < ring.length; k++) ring[k] = 0;
                head = 0;
            }
            ring[head + size++] = (long) i * i;
            if (size > 40) { sum += ring[head]; head++; size--; }
        }
        System.out.println("ring sum = " + sum + " head " + head + " size " + size);

        int[] ints = new int[20];
        char[] chars = "abcdefghijklmnopqrst".toCharArray();
        short[] shorts = new short[20];
        for (int i = 0; i < 20; i++) { ints[i] = i; shorts[i] = (short) (i * 1000); }
        for (int r = 0; r < 1000; r++) {
            int k = r % 7;
            System.arraycopy(ints, k, ints, k + 1, 19 - k - (r % 3));
            System.arraycopy(chars, 1 + k, chars, k, 19 - k);
            chars[19] = (char) ('a' + r % 26);
            System.arraycopy(shorts, 0, shorts, k & 3, 16);
        }
        long h = 0;
        for (int i = 0; i < 20; i++) h = h * 37 + ints[i] + shorts[i];
        System.out.println("mixed: " + h + " " + new String(chars));

        try {
            System.arraycopy(a, 5, a, 6, 5);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("out of bounds, array unchanged: " + show(a));
        }
        try {
            System.arraycopy(a, 0, d, 0, 1);
        } catch (ArrayStoreException e) {
            System.out.println("long[] into double[]: ArrayStoreException");
        }
        try {
            System.arraycopy(a, -1, a, 0, 1);
        } catch (IndexOutOfBoundsException e) {
            System.out.println("negative index: IndexOutOfBoundsException");
        }
        Object[] objs = { "x", "y", "z", null };
        System.arraycopy(objs, 0, objs, 1, 3);
        System.out.println("objects: " + objs[0] + objs[1] + objs[2] + objs[3]);
    }
}
