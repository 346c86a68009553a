// Loops over arrays that are proven non-null before the loop starts, and the
// same loops handed a null array, a row that turns null inside the loop, a
// grid with a null row and an index past the end.  Reads whose values the
// loop never uses are there on purpose: they still raise, and every case
// prints how far the loop got before and after its exception.
public class ProvenArrays {
    static int progress;

    // Red-black style sweep over the inner rows of a grid.
    static double sweep(double[][] g, double omega) {
        int m = g.length, n = g[0].length;
        double c = omega * 0.25, d = 1.0 - omega;
        for (int i = 1; i < m - 1; i++) {
            double[] up = g[i - 1], row = g[i], down = g[i + 1];
            for (int j = 1; j < n - 1; j++) {
                row[j] = c * (up[j] + down[j] + row[j - 1] + row[j + 1]) + d * row[j];
                progress++;
            }
        }
        return g[m / 2][n / 2];
    }

    static long sum(int[] a) {
        long s = 0;
        for (int i = 0; i < a.length; i++) {
            s += a[i];
            progress++;
        }
        return s;
    }

    static void fill(long[] a, long v) {
        for (int i = 0; i < a.length; i++) {
            a[i] = v + i;
            progress++;
        }
    }

    // Bound by a count and by the length: the element read is dead.
    static int boundedDeadReads(int[] a, int n) {
        int count = 0;
        for (int i = 0; i < n && i < a.length; i++) {
            int unused = a[i];
            count++;
            progress++;
        }
        return count;
    }

    // Only dead reads in the body: the length and an element of each array.
    static int deadReads(int[] a, double[] b, int n) {
        int count = 0;
        for (int i = 0; i < n; i++) {
            int la = a.length;
            double first = b[0];
            count += 2;
            progress++;
        }
        return count;
    }

    // A dead element read past the end raises on the first bad index.
    static int deadReadPastEnd(char[] a, int n) {
        int count = 0;
        for (int i = 0; i < n; i++) {
            char unused = a[i];
            count++;
            progress++;
        }
        return count;
    }

    // The row turns null inside the loop: the next read of it raises.
    static int rowTurnsNull(int[][] rows, int k, int at) {
        int s = 0;
        for (int i = 0; i < 20; i++) {
            int unused = rows[k].length;
            s += rows[k][i % rows[k].length];
            progress++;
            if (i == at)
                rows[k] = null;
        }
        return s;
    }

    // A dead read of the row itself, and of its length.
    static int gridDeadRows(int[][] grid) {
        int rows = 0;
        for (int i = 0; i < grid.length; i++) {
            int[] row = grid[i];
            int len = row.length;
            rows++;
            progress++;
        }
        return rows;
    }

    static long gridSum(int[][] grid) {
        long s = 0;
        for (int i = 0; i < grid.length; i++)
            for (int j = 0; j < grid[i].length; j++) {
                s += grid[i][j];
                progress++;
            }
        return s;
    }

    static int[] make(int n, int seed) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++)
            a[i] = (i * 7919 + seed) % 1000 - 500;
        return a;
    }

    static int[][] grid(int m, int n) {
        int[][] g = new int[m][];
        for (int i = 0; i < m; i++)
            g[i] = make(n, i);
        return g;
    }

    static final String[] CASES = {
        "sweep", "sweep null row", "sweep short row", "sum", "sum empty", "sum extremes", "sum null",
        "fill", "fill null", "bounded", "bounded by length", "bounded null", "bounded null, no trip",
        "dead reads", "dead reads null first", "dead reads null second", "dead reads empty second",
        "dead reads no trip", "past end", "past end null", "past end negative", "row turns null",
        "row null on entry", "grid rows", "grid null row", "grid null", "grid sum", "grid sum null row",
    };

    static String run(int c) {
        switch (c) {
        case 0: {
            double[][] g = new double[10][12];
            for (int i = 0; i < 10; i++)
                for (int j = 0; j < 12; j++)
                    g[i][j] = (i * 3 + j) % 5;
            double v = 0;
            for (int k = 0; k < 4; k++)
                v = sweep(g, 1.5);
            return v + " " + g[3][4];
        }
        case 1: {
            double[][] g = new double[5][6];
            g[3] = null;
            return Double.toString(sweep(g, 1.5));
        }
        case 2: {
            double[][] g = new double[5][6];
            g[2] = new double[4];
            return Double.toString(sweep(g, 1.5));
        }
        case 3: return Long.toString(sum(make(1000, 3)));
        case 4: return Long.toString(sum(new int[0]));
        case 5: return Long.toString(sum(new int[] {Integer.MAX_VALUE, Integer.MIN_VALUE, -1, 0, Integer.MAX_VALUE}));
        case 6: return Long.toString(sum(null));
        case 7: {
            long[] a = new long[7];
            fill(a, Long.MAX_VALUE - 3);
            return a[0] + " " + a[3] + " " + a[6];
        }
        case 8: fill(null, 1); return "none";
        case 9: return Integer.toString(boundedDeadReads(make(8, 1), 5));
        case 10: return Integer.toString(boundedDeadReads(make(8, 1), 50));
        case 11: return Integer.toString(boundedDeadReads(null, 5));
        case 12: return Integer.toString(boundedDeadReads(null, 0));
        case 13: return Integer.toString(deadReads(new int[3], new double[1], 10));
        case 14: return Integer.toString(deadReads(null, new double[1], 10));
        case 15: return Integer.toString(deadReads(new int[3], null, 10));
        case 16: return Integer.toString(deadReads(new int[3], new double[0], 10));
        case 17: return Integer.toString(deadReads(null, null, 0));
        case 18: return Integer.toString(deadReadPastEnd(new char[6], 9));
        case 19: return Integer.toString(deadReadPastEnd(null, 9));
        case 20: return Integer.toString(deadReadPastEnd(new char[6], -1));
        case 21: return Integer.toString(rowTurnsNull(grid(3, 4), 1, 6));
        case 22: {
            int[][] g = grid(3, 4);
            g[2] = null;
            return Integer.toString(rowTurnsNull(g, 2, 99));
        }
        case 23: return Integer.toString(gridDeadRows(grid(5, 3)));
        case 24: {
            int[][] g = grid(5, 3);
            g[3] = null;
            return Integer.toString(gridDeadRows(g));
        }
        case 25: return Integer.toString(gridDeadRows(null));
        case 26: return Long.toString(gridSum(grid(6, 7)));
        default: {
            int[][] g = grid(6, 7);
            g[4] = null;
            return Long.toString(gridSum(g));
        }
        }
    }

    static void attempt(int c) {
        String name = CASES[c];
        progress = 0;
        System.out.println(name + " before: progress " + progress);
        try {
            System.out.println(name + " result " + run(c));
        } catch (RuntimeException e) {
            System.out.println(name + " threw " + e.getClass().getName());
        }
        System.out.println(name + " after: progress " + progress);
    }

    public static void main(String[] args) {
        // Warm the loops so that the compiled modes run them compiled.
        long warm = 0;
        for (int r = 0; r < 300; r++) {
            double[][] g = new double[6][7];
            for (int i = 0; i < 6; i++)
                for (int j = 0; j < 7; j++)
                    g[i][j] = i * 0.5 + j;
            warm += (long) sweep(g, 1.25);
            warm += sum(make(17, r));
            long[] l = new long[9];
            fill(l, r);
            warm += l[8];
            warm += boundedDeadReads(make(5, r), 9);
            warm += deadReads(make(3, r), new double[2], 4);
            warm += deadReadPastEnd(new char[6], 6);
            warm += rowTurnsNull(grid(3, 4), 1, 99);
            warm += gridDeadRows(grid(3, 2));
            warm += gridSum(grid(4, 5));
        }
        System.out.println("warm " + warm);

        for (int c = 0; c < CASES.length; c++)
            attempt(c);
    }
}
