// Gaussian elimination with partial pivoting: determinants, solutions of
// linear systems and inverses, on Hilbert, random and singular matrices,
// in strict and default floating point; the results are printed rounded
// and as bit patterns of sums.
public class PivotSolve {
    // returns the determinant; solves a x = b in place (b becomes x)
    static double eliminate(double[][] a, double[] b) {
        int n = a.length;
        double det = 1.0;
        for (int col = 0; col < n; col++) {
            int piv = col;
            double best = Math.abs(a[col][col]);
            for (int r = col + 1; r < n; r++) {
                double v = Math.abs(a[r][col]);
                if (v > best) { best = v; piv = r; }
            }
            if (best == 0.0) return 0.0;
            if (piv != col) {
                double[] t = a[piv]; a[piv] = a[col]; a[col] = t;
                double tb = b[piv]; b[piv] = b[col]; b[col] = tb;
                det = -det;
            }
            double p = a[col][col];
            det *= p;
            for (int r = col + 1; r < n; r++) {
                double f = a[r][col] / p;
                if (f == 0.0) continue;
                double[] row = a[r], prow = a[col];
                for (int k = col; k < n; k++) row[k] -= f * prow[k];
                b[r] -= f * b[col];
            }
        }
        for (int r = n - 1; r >= 0; r--) {
            double s = b[r];
            for (int k = r + 1; k < n; k++) s -= a[r][k] * b[k];
            b[r] = s / a[r][r];
        }
        return det;
    }

    static strictfp double eliminateStrict(double[][] a, double[] b) {
        int n = a.length;
        double det = 1.0;
        for (int col = 0; col < n; col++) {
            int piv = col;
            for (int r = col + 1; r < n; r++)
                if (Math.abs(a[r][col]) > Math.abs(a[piv][col])) piv = r;
            if (a[piv][col] == 0.0) return 0.0;
            if (piv != col) {
                double[] t = a[piv]; a[piv] = a[col]; a[col] = t;
                double tb = b[piv]; b[piv] = b[col]; b[col] = tb;
                det = -det;
            }
            det *= a[col][col];
            for (int r = col + 1; r < n; r++) {
                double f = a[r][col] / a[col][col];
                for (int k = col; k < n; k++) a[r][k] -= f * a[col][k];
                b[r] -= f * b[col];
            }
        }
        for (int r = n - 1; r >= 0; r--) {
            double s = b[r];
            for (int k = r + 1; k < n; k++) s -= a[r][k] * b[k];
            b[r] = s / a[r][r];
        }
        return det;
    }

    static double[][] copy(double[][] m) {
        double[][] c = new double[m.length][];
        for (int i = 0; i < m.length; i++) c[i] = (double[]) m[i].clone();
        return c;
    }

    static String round(double v, int places) {
        if (Double.isNaN(v) || Double.isInfinite(v)) return "" + v;
        double scale = Math.pow(10, places);
        double r = Math.rint(v * scale) / scale;
        if (r == 0.0) r = 0.0; // no -0.0 in the rounded text
        return "" + r;
    }

    static int seed = 2026;
    static double rnd() {
        seed = seed * 1103515245 + 12345;
        return ((seed >>> 8) % 2001 - 1000) / 250.0;
    }

    public static void main(String[] args) {
        int[] sizes = { 1, 2, 3, 5, 8, 12 };
        for (int si = 0; si < sizes.length; si++) {
            int n = sizes[si];
            double[][] h = new double[n][n];
            double[] b = new double[n];
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) h[i][j] = 1.0 / (i + j + 1);
                b[i] = 1.0;
            }
            double[] bs = (double[]) b.clone();
            double det = eliminate(copy(h), b);
            double dets = eliminateStrict(copy(h), bs);
            double xsum = 0, xsums = 0;
            for (int i = 0; i < n; i++) { xsum += b[i]; xsums += bs[i]; }
            System.out.println("hilbert " + n + " det=" + det + " strict=" + dets + " same=" + (det == dets)
                    + " xsum~" + round(xsum, 3) + " xsums~" + round(xsums, 3));
        }

        long bitsum = 0;
        for (int trial = 0; trial < 200; trial++) {
            int n = 2 + trial % 7;
            double[][] a = new double[n][n];
            double[] x = new double[n], b = new double[n];
            for (int i = 0; i < n; i++) {
                x[i] = rnd();
                for (int j = 0; j < n; j++) a[i][j] = rnd();
            }
            for (int i = 0; i < n; i++) {
                double s = 0;
                for (int j = 0; j < n; j++) s += a[i][j] * x[j];
                b[i] = s;
            }
            double[] bs = (double[]) b.clone();
            double d1 = eliminateStrict(copy(a), bs);
            double maxErr = 0;
            for (int i = 0; i < n; i++) maxErr = Math.max(maxErr, Math.abs(bs[i] - x[i]));
            bitsum = bitsum * 31 + Double.doubleToLongBits(d1);
            if (trial % 40 == 0)
                System.out.println("random n=" + n + " det~" + round(d1, 4) + " err<1e-6 " + (maxErr < 1e-6));
            double d2 = eliminate(copy(a), b);
            if (Math.abs(d1 - d2) > 1e-9 * Math.max(1, Math.abs(d1))) System.out.println("det mismatch at " + trial);
        }
        System.out.println("strict det bits hash " + bitsum);

        double[][] sing = { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } };
        System.out.println("near-singular det~" + round(eliminate(copy(sing), new double[3]), 9));
        double[][] zero = { { 0, 0 }, { 0, 0 } };
        System.out.println("zero det=" + eliminate(zero, new double[2]));
        double[][] perm = { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } };
        double[] pb = { 3, 1, 2 };
        System.out.println("perm det=" + eliminate(perm, pb) + " x=" + pb[0] + "," + pb[1] + "," + pb[2]);
        double[][] big = { { 1e300, 1e300 }, { 1e300, -1e300 } };
        System.out.println("huge det=" + eliminate(copy(big), new double[2]) + " strict=" + eliminateStrict(big, new double[2]));
        double[][] tiny = { { 1e-300, 0 }, { 0, 1e-300 } };
        System.out.println("tiny det=" + eliminate(copy(tiny), new double[2]) + " strict=" + eliminateStrict(tiny, new double[2]));
        double[][] nan = { { Double.NaN, 1 }, { 1, 1 } };
        double[] nb = { 1, 2 };
        System.out.println("nan det=" + eliminate(nan, nb) + " x=" + nb[0] + "," + nb[1]);
    }
}
