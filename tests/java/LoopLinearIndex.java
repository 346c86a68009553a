// Stencils over a flattened grid whose index p = y * n + x is the only use
// of the column counter x: the compiled inner loop may count by p and keep
// p - n and p + n as variables of their own.  Each case prints a checksum of
// the grid and, where a sweep runs off its array, the index of the exception
// and the stores made before it, so a loop that stops one element early or
// late, or reads a neighbour of the wrong row, shows.
public class LoopLinearIndex {
    // The four neighbours of relaxation.
    static void relax(double[] g, int n, int sweeps) {
        for (int s = 0; s < sweeps; s++)
            for (int y = 1; y < n - 1; y++)
                for (int x = 1; x < n - 1; x++) {
                    int p = y * n + x;
                    g[p] = 0.25 * (g[p - 1] + g[p + 1] + g[p - n] + g[p + n]);
                }
    }

    // Two rows up and down.
    static void wide(int[] g, int n, int y0, int y1) {
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < n; x++) {
                int p = y * n + x;
                g[p] = g[p - 2 * n] - g[p + 2 * n] + g[p + 1] + 3;
            }
    }

    // A row stride that may be negative: the row read is below or above.
    static void stride(int[] g, int base, int n, int rows, int cols) {
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < cols; x++) {
                int p = base + y * n + x;
                g[p] += g[p - n] * 2 + g[p];
            }
    }

    // Every row runs to `cols`, which may pass the array's end.
    static void runOff(int[] g, int n, int rows, int cols) {
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < cols; x++) {
                int p = y * n + x;
                g[p] = g[p] * 2 + y + 1;
            }
    }

    // y * n wraps; the row offset plus the column still lands in the array
    // (or past its end, raising at the first index outside).
    static void wrapped(int[] g, int y, int n, int x0, int x1) {
        for (int x = x0; x < x1; x++) {
            int p = y * n + x;
            g[p] = g[p] + y + 5;
        }
    }

    // A do-while whose counter starts at or past its limit runs once.
    static void once(int[] g, int inv, int x, int limit) {
        do {
            int p = inv + x;
            g[p] = g[p] + 7;
            x++;
        } while (x < limit);
    }

    // The counter is read after the loop: it must end where it did.
    static int counterAfter(int[] g, int off, int limit) {
        int x = 0;
        int s = 0;
        for (; x < limit; x++) {
            int p = off + x;
            s += g[p] + g[p + 1];
        }
        return x * 1000 + s;
    }

    static long sum(int[] a) {
        long s = 0;
        for (int i = 0; i < a.length; i++) s = s * 31 + a[i];
        return s;
    }

    static double sum(double[] a) {
        double s = 0;
        for (int i = 0; i < a.length; i++) s += a[i] * (i % 7 + 1);
        return s;
    }

    static int[] ramp(int length) {
        int[] a = new int[length];
        for (int i = 0; i < length; i++) a[i] = i * 3 - 5;
        return a;
    }

    static void report(String what, int[] g, RuntimeException e) {
        System.out.println(what + " " + sum(g) + (e == null ? "" : " " + e.getClass().getName() + " " + e.getMessage()));
    }

    public static void main(String[] args) {
        for (int n : new int[] {5, 8, 12}) {
            double[] g = new double[n * n];
            for (int i = 0; i < n; i++) g[i] = 100.0;
            for (int i = 0; i < n * n; i += 3) g[i] += i;
            relax(g, n, 3);
            System.out.println("relax " + n + " " + Math.round(sum(g) * 1000));
        }
        for (int[] c : new int[][] {{6, 2, 4}, {5, 2, 5}, {7, 1, 6}}) {
            int[] g = ramp(c[0] * 6);
            RuntimeException e = null;
            try {
                wide(g, c[0], c[1], c[2]);
            } catch (RuntimeException x) {
                e = x;
            }
            report("wide " + c[0] + " " + c[1] + " " + c[2], g, e);
        }
        // base, n, rows, cols: positive stride, negative stride, one running
        // below the array's start.
        for (int[] c : new int[][] {{6, 6, 4, 5}, {30, -6, 4, 6}, {40, -7, 5, 7}, {3, -6, 3, 4}}) {
            int[] g = ramp(48);
            RuntimeException e = null;
            try {
                stride(g, c[0], c[1], c[2], c[3]);
            } catch (RuntimeException x) {
                e = x;
            }
            report("stride " + c[0] + " " + c[1] + " " + c[2] + " " + c[3], g, e);
        }
        for (int[] c : new int[][] {{5, 4, 5}, {5, 4, 6}, {6, 3, 9}}) {
            int[] g = ramp(20);
            RuntimeException e = null;
            try {
                runOff(g, c[0], c[1], c[2]);
            } catch (RuntimeException x) {
                e = x;
            }
            report("runOff " + c[0] + " " + c[1] + " " + c[2], g, e);
        }
        // y * n: 2^32 (wraps to 0), 2^32 - 1 (-1), 2^31 - 5 with the
        // counter from 5 - (2^31 - 1) to 10 (the row offset plus the limit
        // passes 2^31; the sweep leaves the array at index 8).
        int[][] wraps = {{65536, 65536, 0, 8}, {65537, 65535, 1, 9}, {1, Integer.MAX_VALUE - 5, 6 - Integer.MAX_VALUE, 10},
                         {-1, 3, 4, 10}};
        for (int[] c : wraps) {
            int[] g = new int[8];
            RuntimeException e = null;
            try {
                wrapped(g, c[0], c[1], c[2], c[3]);
            } catch (RuntimeException x) {
                e = x;
            }
            report("wrapped " + c[0] + " " + c[1] + " " + c[2] + " " + c[3], g, e);
        }
        // inv, x, limit: a long run, a start past the limit, a limit whose
        // sum with inv passes -2^31.
        for (int[] c : new int[][] {{2, 0, 5}, {-10, 12, 3}, {-10, 12, Integer.MIN_VALUE + 5}}) {
            int[] g = ramp(10);
            RuntimeException e = null;
            try {
                once(g, c[0], c[1], c[2]);
            } catch (RuntimeException x) {
                e = x;
            }
            report("once " + c[0] + " " + c[1] + " " + c[2], g, e);
        }
        int[] r = ramp(12);
        System.out.println("counterAfter " + counterAfter(r, 2, 9) + " " + counterAfter(r, 0, 0) + " " + counterAfter(r, 5, -3));
    }
}
