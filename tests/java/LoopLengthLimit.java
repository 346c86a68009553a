// Loops whose test compares against an array's length: the length is loaded
// once in front and the loop gets its trip count.  Indexes at and past both
// ends, empty and null arrays, an array local the loop replaces, jagged
// rows, another array than the one measured, calls in the body.
public class LoopLengthLimit {
    static int fill(int[] a, int k) {
        for (int i = 0; i < a.length; i++) a[i] = i * k;
        return a.length == 0 ? -1 : a[a.length - 1];
    }

    static long sum(int[] a) {
        long s = 0;
        for (int i = 0; i < a.length; i++) s += a[i];
        return s;
    }

    static int diffs(int[] a) {
        int s = 0;
        for (int i = 0; i < a.length - 1; i++) s = s * 31 + (a[i + 1] - a[i]);
        return s;
    }

    static int reversed(int[] a) {
        int s = 0;
        for (int i = 0; a.length > i; i++) s ^= a[i] << (i & 7);
        return s;
    }

    static int from(int[] a, int k) {
        int s = 0;
        for (int i = k; i < a.length; i++) s += a[i];
        return s;
    }

    // The loop replaces the array it measures: the test reads the new length.
    static int replaced(int[] a, int[] b, int at) {
        int s = 0;
        for (int i = 0; i < a.length; i++) {
            if (i == at) a = b;
            s = s * 7 + a[i];
        }
        return s;
    }

    // Measures one array, indexes another.
    static int copy(int[] a, int[] b) {
        int i = 0;
        try {
            for (i = 0; i < a.length; i++) b[i] = a[i] + 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            return -i;
        }
        return i;
    }

    static long grid(int[][] g) {
        long s = 0;
        for (int r = 0; r < g.length; r++) {
            int[] row = g[r];
            for (int j = 0; j < row.length; j++) s += (long) row[j] * (r + 1);
        }
        return s;
    }

    static int bump(int[] a, int i) { a[i] += i; return a[i]; }

    static int calls(int[] a) {
        int s = 0;
        for (int i = 0; i < a.length; i++) s += bump(a, i);
        return s;
    }

    static double scale(double[] d, double f) {
        double s = 0;
        for (int i = 0; i < d.length; i++) { d[i] *= f; s += d[i]; }
        return s;
    }

    static int bytes(byte[] b) {
        int s = 0;
        for (int i = 0; i < b.length; i++) s = s * 3 + b[i];
        return s;
    }

    // What a call raises, or its result.
    static String replacedOrThrown(int[] a, int[] b, int at) {
        try { return "" + replaced(a, b, at); } catch (RuntimeException e) { return e.getClass().getName(); }
    }

    static String gridOrThrown(int[][] g) {
        try { return "" + grid(g); } catch (RuntimeException e) { return e.getClass().getName(); }
    }

    static String sumOrThrown(int[] a) {
        try { return "" + sum(a); } catch (RuntimeException e) { return e.getClass().getName(); }
    }

    static String fillOrThrown(int[] a) {
        try { return "" + fill(a, 1); } catch (RuntimeException e) { return e.getClass().getName(); }
    }

    static String fromOrThrown(int[] a, int k) {
        try { return "" + from(a, k); } catch (RuntimeException e) { return e.getClass().getName(); }
    }

    public static void main(String[] args) {
        int[] empty = new int[0];
        int[] a = new int[37];
        long total = 0;
        for (int round = 0; round < 300; round++) {
            total += fill(a, round) + fill(empty, round) + sum(a) + sum(empty) + diffs(a) + diffs(empty)
                    + reversed(a) + from(a, round % 40) + from(empty, 0) + calls(new int[round % 9]);
        }
        System.out.println("total " + total);
        System.out.println("fill " + fill(a, 3) + " sum " + sum(a) + " diffs " + diffs(a) + " diffs1 " + diffs(new int[1]));
        System.out.println("reversed " + reversed(a) + " from36 " + from(a, 36) + " from37 " + from(a, 37)
                + " from99 " + from(a, 99));
        int[] b = {5, 6, 7};
        int[] c = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        System.out.println("replaced longer " + replaced(b, c, 1) + " shorter " + replacedOrThrown(c, b, 2)
                + " " + replacedOrThrown(c, b, 3));
        System.out.println("copy " + copy(c, new int[10]) + " " + copy(c, new int[4]) + " " + copy(empty, empty));
        int[][] g = {{1, 2, 3}, {}, {4}, {5, 6, 7, 8, 9}};
        System.out.println("grid " + grid(g) + " " + grid(new int[0][]) + " "
                + gridOrThrown(new int[][] {{1}, null, {2}}));
        System.out.println("null " + sumOrThrown(null) + " " + fillOrThrown(null) + " negative start "
                + fromOrThrown(c, -1) + " " + fromOrThrown(c, -10));
        double[] d = {1.5, -2.25, 3.0, 0.0, -0.0};
        System.out.println("scale " + scale(d, 2.0) + " " + d[1] + " " + scale(new double[0], 3.0));
        System.out.println("bytes " + bytes(new byte[] {-128, 127, 0, -1, 1}) + " " + bytes(new byte[0]));
        int[] big = new int[1000];
        for (int i = 0; i < 50; i++) fill(big, i);
        System.out.println("big " + sum(big) + " " + calls(big));
    }
}
