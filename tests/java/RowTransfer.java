// Row nests entered from the interpreter: each method runs its nest once,
// long enough that the interpreted activation continues in compiled code at
// the inner loop's header, where the inner loop's versioning tests now run.
// Rows that turn null, short or shared after the transfer must give what the
// interpreter gives, with everything before the fault already written.
public class RowTransfer {
    static double[][] grid(int rows, int cols) {
        double[][] g = new double[rows][cols];
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++)
                g[i][j] = (i * 7 + j * 3) % 10;
        return g;
    }

    static String hash(double[][] g) {
        long h = 0;
        for (double[] r : g)
            if (r != null)
                for (double v : r)
                    h = h * 31 + Math.round(v * 1000);
        return Long.toString(h, 36);
    }

    // At sweep `at` the row `which` is replaced by `by` (kept for the rest).
    static void relax(double[][] g, int n, int sweeps, int at, int which, double[] by) {
        for (int s = 0; s < sweeps; s++) {
            if (s == at)
                g[which] = by;
            for (int i = 1; i < g.length - 1; i++) {
                double[] up = g[i - 1], row = g[i], down = g[i + 1];
                for (int j = 1; j < n - 1; j++)
                    row[j] = 0.2 * (up[j] + down[j] + row[j - 1] + row[j + 1]) + 0.2 * row[j];
            }
        }
    }

    static long gather(int[][] m, int[] into, int reps, int at, int which, int[] by) {
        long s = 0;
        for (int r = 0; r < reps; r++) {
            if (r == at)
                m[which] = by;
            for (int i = 0; i < m.length; i++) {
                int[] row = m[i];
                for (int k = 0; k < into.length; k++) {
                    into[k] += row[k];
                    s += row[k] * (i + 1);
                }
            }
        }
        return s;
    }

    static void run(int kind) {
        double[][] g = grid(12, 40);
        String what;
        try {
            switch (kind) {
            case 0: relax(g, 40, 3000, -1, 0, null); break;
            case 1: relax(g, 40, 3000, 2500, 5, null); break;
            case 2: relax(g, 40, 3000, 2500, 7, new double[30]); break;
            case 3: relax(g, 40, 3000, 2500, 4, g[3]); break;
            default: relax(g, 40, 3000, 2500, 0, null); break;
            }
            what = "ok";
        } catch (NullPointerException e) {
            what = "npe";
        } catch (ArrayIndexOutOfBoundsException e) {
            what = "oob";
        }
        System.out.println("relax " + kind + " " + what + " " + hash(g));
    }

    static void runGather(int kind) {
        int[][] m = new int[8][50];
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 50; k++)
                m[i][k] = (i * 13 + k * 5) % 17 - 8;
        int[] into = new int[50];
        String what;
        try {
            long s;
            switch (kind) {
            case 0: s = gather(m, into, 4000, -1, 0, null); break;
            case 1: s = gather(m, into, 4000, 3000, 2, null); break;
            default: s = gather(m, into, 4000, 3000, 6, new int[49]); break;
            }
            what = Long.toString(s);
        } catch (NullPointerException e) {
            what = "npe";
        } catch (ArrayIndexOutOfBoundsException e) {
            what = "oob";
        }
        long h = 0;
        for (int v : into)
            h = h * 31 + v;
        System.out.println("gather " + kind + " " + what + " " + h);
    }

    public static void main(String[] args) {
        for (int k = 0; k < 5; k++)
            run(k);
        for (int k = 0; k < 3; k++)
            runGather(k);
    }
}
