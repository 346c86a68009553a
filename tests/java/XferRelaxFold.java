// Loop entered by the transfer: five double array loads feed x87 additions
// and multiplications in a row-relaxation step; every row must come out as
// the interpreter computes it.
public class XferRelaxFold {
    static void relaxRows(double[][] g, int n, double w) {
        for (int i = 1; i < g.length - 1; i++) {
            double[] up = g[i - 1], row = g[i], down = g[i + 1];
            for (int j = 1; j < n - 1; j++)
                row[j] = w * (up[j] + down[j] + row[j - 1] + row[j + 1]) + (1 - 4 * w) * row[j];
        }
    }
    static double[][] grid(int rows, int cols) {
        double[][] g = new double[rows][cols];
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++)
                g[i][j] = (i * 7 + j * 3) % 10;
        return g;
    }
    public static void main(String[] a) {
        double[][] g = grid(6, 8);
        relaxRows(g, 8, 0.2);
        for (double[] r : g) System.out.println(java.util.Arrays.toString(r));
    }
}
