// Grid sweeps whose element index is a row offset (y * n) plus the column
// counter, and sparse row sweeps whose bounds come from an array.  Each case
// prints a checksum of the grid after the sweep and the index of an
// exception, so a sweep that stops one iteration early or late shows.
public class LoopGridIndex {
    // g[p] = g[p - 1] + g[p + 1] + g[p - n] + g[p + n] + off-th neighbour
    static int sweep(int[] g, int n, int y0, int y1, int x0, int x1, int off) {
        int s = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                int p = y * n + x;
                g[p] = g[p - 1] + g[p + 1] + g[p - n] + g[p + n] + g[p + off];
                s++;
            }
        }
        return s;
    }

    // The offset is a local that is fixed over the nest.
    static long rowsShifted(long[] a, int r0, int r1, int width, int cols, int shift) {
        long t = 0;
        for (int r = r0; r < r1; r++)
            for (int c = 0; c < cols; c++)
                t += a[r * width + c + shift] * (c + 1);
        return t;
    }

    static double spmv(double[] y, double[] val, int[] row, int[] col, double[] x) {
        double t = 0;
        for (int i = 0; i < y.length; i++) {
            double sum = 0.0;
            for (int k = row[i]; k < row[i + 1]; k++) sum += x[col[k]] * val[k];
            y[i] = sum;
            t += sum;
        }
        return t;
    }

    static int[] limits;
    static void grow(int i) { limits[i + 1]++; }

    // The limit array is written by a callee inside the loop.
    static int calleeWrites(int[] a, int i) {
        int s = 0;
        for (int k = limits[i]; k < limits[i + 1]; k++) {
            s += a[k];
            if (k == 2) grow(i);
        }
        return s;
    }

    // The limit array is written by the loop itself.
    static int loopWrites(int[] a, int[] lim) {
        int s = 0;
        for (int k = lim[0]; k < lim[1]; k++) {
            s += a[k];
            if (k < 6) lim[1] = k + 3;
        }
        return s;
    }

    // The limit array is a local, written by a callee inside the loop.
    static int calleeWritesLocal(int[] a, int i) {
        int[] lim = limits;
        int s = 0;
        for (int k = lim[i]; k < lim[i + 1]; k++) {
            s += a[k];
            if (k == 2) grow(i);
        }
        return s;
    }

    static int[] late = {0, 6};

    static class Late {
        static int bonus;
        static {
            late[1] = 2;
            bonus = 100;
        }
    }

    // The limit array is written by a class initializer the loop runs on
    // its first trip.
    static int initializerWrites(int[] a, int[] lim) {
        int s = 0;
        for (int k = lim[0]; k < lim[1]; k++) {
            s += a[k];
            if (k == 0) s += Late.bonus;
        }
        return s;
    }

    static int reached;

    // Start and limit from two arrays: the limit array may be null or
    // shorter than the rows, so that the first test of a row raises after
    // its start was read; `reached` shows how far the sweep got.
    static int ranges(int[] a, int[] lo, int[] hi, int rows) {
        int s = 0;
        for (int r = 0; r < rows; r++) {
            int m = r + 1;
            for (int k = lo[r]; k < hi[r]; k++) {
                s += a[k] * m;
                reached = k;
            }
            reached = -m;
        }
        return s;
    }

    // The limit array is written after each row, in the loop around: the
    // next row's limit is read afresh in front of its loop.
    static int rowsWritten(int[] a, int[] lim, int rows) {
        int s = 0;
        for (int r = 0; r < rows; r++) {
            for (int k = lim[r]; k < lim[r + 1]; k++) s += a[k] * (r + 1);
            lim[r + 2] -= r;
        }
        return s;
    }

    static int sum(int[] g) {
        int h = 0;
        for (int v : g) h = h * 31 + v;
        return h;
    }

    static void grid(String name, int size, int n, int y0, int y1, int x0, int x1, int off) {
        int[] g = new int[size];
        for (int i = 0; i < size; i++) g[i] = i % 7;
        String r;
        try {
            r = "n=" + sweep(g, n, y0, y1, x0, x1, off);
        } catch (ArrayIndexOutOfBoundsException e) {
            r = "AIOOBE";
        }
        System.out.println(name + ": " + r + " sum " + sum(g));
    }

    public static void main(String[] args) {
        grid("plain", 100, 10, 1, 9, 1, 9, 0);
        grid("plain wide", 12 * 5, 12, 1, 4, 1, 11, 0);
        grid("last iteration in", 100, 10, 1, 9, 1, 9, 11);
        grid("last iteration out", 100, 10, 1, 9, 1, 9, 12);       // p + 12 = 100 at y = x = 8
        grid("first iteration out", 100, 10, 1, 9, 1, 9, -12);     // p - 12 = -1 at y = x = 1
        grid("row past the end", 100, 10, 1, 10, 1, 9, 0);         // p + n reaches 100 on row 9
        grid("column from 0", 100, 10, 1, 9, 0, 9, 0);             // p - 1 = 9 first: fine
        grid("column before 0", 100, 10, 0, 9, 0, 9, 0);           // p - 1 = -1 at once
        grid("empty rows", 100, 10, 5, 5, 1, 9, 0);
        grid("empty columns", 100, 10, 1, 9, 7, 3, 0);
        grid("negative n", 100, -10, -8, -1, 11, 18, 0);           // rows run from 80 down to 10
        grid("n times y wraps", 100, 65536, 65536, 65537, 1, 9, 0); // y * n = 2^32 = 0
        grid("large product", 100, 2, 1073741823, 1073741824, 3, 5, 0);
        grid("shifted by MIN", 100, 10, 1, 3, 1, 3, Integer.MIN_VALUE);

        long[] a = new long[64];
        for (int i = 0; i < a.length; i++) a[i] = i * 3 - 50;
        // {first row, row end, row width, columns, shift}
        int[][] shifted = {{0, 4, 8, 8, 0}, {0, 8, 8, 8, 0}, {0, 8, 8, 8, 1}, {0, 7, 9, 9, 1}, {0, 2, 8, 8, -1},
                           {1, 2, 8, 8, -1}, {0, 0, 8, 8, 5}, {0, 3, 0, 0, 9}, {0, 1, 64, 64, -1}, {-2, 0, 8, 8, 0},
                           {0, 2, -8, 8, 40}, {-3, -1, -8, 8, 30}, {2, 4, -8, 8, 40},
                           {65536, 65537, 65536, 8, 2},            // r * width = 2^32 wraps to 0
                           {65535, 65537, 65536, 8, 2},
                           {46341, 46342, 46341, 8, 2147479018},  // 46341^2 wraps negative
                           {46339, 46341, 1, 8, 7 - 46339}, {3, 5, 46340, 8, -138000}, {1, 3, 46340, 4, -46339},
                           {46340, 46341, 46340, 4, -2147395600}, {46340, 46341, 46340, 4, -2147395599}};
        for (int[] c : shifted) {
            String r;
            try {
                r = Long.toString(rowsShifted(a, c[0], c[1], c[2], c[3], c[4]));
            } catch (ArrayIndexOutOfBoundsException e) {
                r = "AIOOBE";
            }
            System.out.println("rows " + c[0] + ".." + c[1] + " x " + c[2] + " cols " + c[3] + " shift " + c[4] + ": " + r);
        }

        double[] val = {1, 2, 3, 4, 5, 6, 7, 8};
        int[] col = {0, 2, 1, 3, 0, 1, 2, 3};
        double[] x = {1.5, -2, 0.25, 4};
        int[][] rows = {{0, 2, 4, 6, 8}, {0, 0, 3, 3, 8}, {0, 2, 4, 6, 9}, {1, 1, 1, 1, 1}, {0, 8, 0, 0, 0},
                        {-1, 2, 4, 6, 8}};
        for (int[] row : rows) {
            double[] y = new double[4];
            String r;
            try {
                r = Double.toString(spmv(y, val, row, col, x));
            } catch (ArrayIndexOutOfBoundsException e) {
                r = "AIOOBE";
            }
            System.out.println("spmv " + java.util.Arrays.toString(row) + ": " + r + " " + java.util.Arrays.toString(y));
        }

        int[] data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        limits = new int[] {0, 4, 9};
        System.out.println("callee writes: " + calleeWrites(data, 0) + " " + java.util.Arrays.toString(limits));
        limits = new int[] {1, 9, 10};
        System.out.println("callee writes: " + calleeWrites(data, 1) + " " + java.util.Arrays.toString(limits));
        limits = new int[] {0, 4, 9};
        System.out.println("callee writes local: " + calleeWritesLocal(data, 0) + " " + java.util.Arrays.toString(limits));

        // {lo, hi, rows}: plain rows, an empty row, limits that fall, a
        // limit array too short or null, a limit past the data's end, a
        // start before it, no rows at all
        int[][][] spans = {{{0, 3, 3, 7}, {3, 3, 7, 10}, {4}}, {{5, 2, 8}, {1, 9, 3}, {3}},
                           {{0, 2, 4}, {2, 4}, {3}}, {{1, 2}, null, {2}}, {{1, 2}, null, {0}},
                           {{0, 6}, {6, 12}, {2}}, {{4, -1}, {5, 3}, {2}}, {{0}, {10}, {1}},
                           {{9, 9}, {Integer.MIN_VALUE, Integer.MAX_VALUE}, {2}}};
        for (int[][] c : spans) {
            reached = 99;
            String r;
            try {
                r = Integer.toString(ranges(data, c[0], c[1], c[2][0]));
            } catch (ArrayIndexOutOfBoundsException e) {
                r = "AIOOBE";
            } catch (NullPointerException e) {
                r = "NPE";
            }
            System.out.println("ranges " + java.util.Arrays.toString(c[0]) + " " + java.util.Arrays.toString(c[1]) + " rows "
                               + c[2][0] + ": " + r + " reached " + reached);
        }
        // {limits..., rows}: a limit lowered, one lowered below its start,
        // the write past the array's end after the last row
        int[][] written = {{0, 3, 7, 10, 10, 3}, {0, 2, 6, 3, 9, 3}, {1, 4, 8, 2}};
        for (int[] c : written) {
            int[] w = java.util.Arrays.copyOf(c, c.length - 1);
            String r;
            try {
                r = Integer.toString(rowsWritten(data, w, c[c.length - 1]));
            } catch (ArrayIndexOutOfBoundsException e) {
                r = "AIOOBE";
            }
            System.out.println("rows written " + java.util.Arrays.toString(c) + ": " + r + " " + java.util.Arrays.toString(w));
        }
        System.out.println("initializer writes: " + initializerWrites(data, late) + " " + java.util.Arrays.toString(late));
        late[1] = 6;
        System.out.println("initializer writes: " + initializerWrites(data, late) + " " + java.util.Arrays.toString(late));
        int[] lim = {0, 2};
        System.out.println("loop writes: " + loopWrites(data, lim) + " " + java.util.Arrays.toString(lim));
        lim = new int[] {4, 5};
        System.out.println("loop writes: " + loopWrites(data, lim) + " " + java.util.Arrays.toString(lim));
    }
}
