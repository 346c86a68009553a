// A small statistics and matrix library over doubles and floats: running
// means and variances, Horner polynomials, dot products, a Gaussian solve,
// special values (NaN, infinities, -0.0, subnormals) and exact Math calls.
public class StatsLib {
    static String h(double d) { return Long.toHexString(Double.doubleToLongBits(d)); }
    static String h(float f) { return Integer.toHexString(Float.floatToIntBits(f)); }

    // Welford's running mean and variance.
    static final class Running {
        int n;
        double mean, m2, min = Double.POSITIVE_INFINITY, max = Double.NEGATIVE_INFINITY;
        void add(double x) {
            n++;
            double d = x - mean;
            mean += d / n;
            m2 += d * (x - mean);
            if (x < min) min = x;
            if (x > max) max = x;
        }
        double variance() { return n > 1 ? m2 / (n - 1) : 0.0; }
    }

    static double horner(double[] c, double x) {
        double r = 0;
        for (int i = c.length - 1; i >= 0; i--) r = r * x + c[i];
        return r;
    }

    static float hornerF(float[] c, float x) {
        float r = 0f;
        for (int i = c.length - 1; i >= 0; i--) r = r * x + c[i];
        return r;
    }

    static double dot(double[] a, double[] b) {
        double s = 0;
        for (int i = 0; i < a.length; i++) s += a[i] * b[i];
        return s;
    }

    static float dotF(float[] a, float[] b) {
        float s = 0;
        for (int i = 0; i < a.length; i++) s += a[i] * b[i];
        return s;
    }

    // Kahan summation keeps the lost low bits in c; extended precision in
    // registers would change c, so this catches values kept too wide.
    static double kahan(double[] a) {
        double sum = 0, c = 0;
        for (int i = 0; i < a.length; i++) {
            double y = a[i] - c;
            double t = sum + y;
            c = (t - sum) - y;
            sum = t;
        }
        return sum;
    }

    static double[] solve(double[][] m, double[] b) {
        int n = b.length;
        double[][] a = new double[n][];
        double[] x = b.clone();
        for (int i = 0; i < n; i++) a[i] = m[i].clone();
        for (int col = 0; col < n; col++) {
            int piv = col;
            for (int r = col + 1; r < n; r++) if (Math.abs(a[r][col]) > Math.abs(a[piv][col])) piv = r;
            double[] tr = a[col]; a[col] = a[piv]; a[piv] = tr;
            double tx = x[col]; x[col] = x[piv]; x[piv] = tx;
            for (int r = col + 1; r < n; r++) {
                double f = a[r][col] / a[col][col];
                for (int k = col; k < n; k++) a[r][k] -= f * a[col][k];
                x[r] -= f * x[col];
            }
        }
        for (int r = n - 1; r >= 0; r--) {
            double s = x[r];
            for (int k = r + 1; k < n; k++) s -= a[r][k] * x[k];
            x[r] = s / a[r][r];
        }
        return x;
    }

    static int classify(double d) {
        if (d != d) return 0;
        if (d == Double.POSITIVE_INFINITY) return 1;
        if (d == Double.NEGATIVE_INFINITY) return 2;
        if (d == 0.0) return 1.0 / d > 0 ? 3 : 4;
        if (Math.abs(d) < Double.MIN_NORMAL) return 5;
        return d > 0 ? 6 : 7;
    }

    public static void main(String[] args) {
        // Deterministic pseudo-random data.
        int n = 20000;
        double[] data = new double[n];
        float[] fdata = new float[n];
        long s = 42;
        for (int i = 0; i < n; i++) {
            s = s * 25214903917L + 11 & ((1L << 48) - 1);
            double u = (double) (s >>> 16) / (1L << 32);
            data[i] = (u - 0.5) * 1e3 + (i % 7) * 1e-9;
            fdata[i] = (float) (data[i] * 0.001);
        }
        Running r = new Running();
        for (int i = 0; i < n; i++) r.add(data[i]);
        System.out.println("mean " + h(r.mean) + " var " + h(r.variance()) + " min " + h(r.min) + " max " + h(r.max));
        System.out.println("sqrt var " + h(Math.sqrt(r.variance())));
        System.out.println("kahan " + h(kahan(data)));
        double naive = 0;
        for (int i = 0; i < n; i++) naive += data[i];
        System.out.println("naive " + h(naive));
        System.out.println("dot " + h(dot(data, data)) + " dotF " + h(dotF(fdata, fdata)));

        double[] poly = {1, -2.5, 0.125, 3e-3, -7e-5, 1.0 / 3};
        float[] polyF = {1f, -2.5f, 0.125f, 3e-3f, -7e-5f, 1f / 3};
        double acc = 0;
        float accF = 0;
        for (int i = 0; i < n; i++) {
            acc += horner(poly, data[i] * 1e-2);
            accF += hornerF(polyF, fdata[i] * 10);
        }
        System.out.println("horner " + h(acc) + " hornerF " + h(accF));

        // Float narrowing inside a double loop: every store rounds to float.
        float f = 1.0f;
        double d = 1.0;
        for (int i = 1; i <= 30000; i++) {
            f = f * 1.0001f + 1e-7f;
            d = d * 1.0001 + (float) (1.0 / i);
            if (f > 1e30f) f = 1.0f;
        }
        System.out.println("f " + h(f) + " d " + h(d));

        // Special values through arithmetic, comparisons and Math.
        double[] sp = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                       Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE, Double.MIN_NORMAL, 2.5, -2.5, 0.49999999999999994};
        StringBuilder sb = new StringBuilder();
        int cls = 0;
        for (int rep = 0; rep < 400; rep++) {
            sb.setLength(0);
            for (int i = 0; i < sp.length; i++) {
                double x = sp[i];
                for (int j = 0; j < sp.length; j++) {
                    double y = sp[j];
                    cls = cls * 3 + classify(x * y) + 7 * classify(x / y) + 49 * classify(x - y) + classify(x % y);
                    if (x < y) cls++;
                    if (x <= y) cls += 2;
                    if (x == y) cls += 5;
                    if (!(x > y)) cls += 11;
                }
                if (rep == 0) {
                    sb.append(classify(Math.sqrt(x))).append(classify(Math.floor(x))).append(classify(Math.ceil(x)))
                      .append(classify(Math.abs(x))).append(classify(Math.rint(x))).append(classify(-x))
                      .append(' ').append(Math.round(x)).append(' ').append(Math.round((float) x)).append(' ')
                      .append((int) x).append(' ').append((long) x).append(' ').append(h(Math.max(x, -0.0)))
                      .append(' ').append(h(Math.min(x, 0.0))).append(' ').append(h((float) x)).append('\n');
                }
            }
            if (rep == 0) System.out.print(sb);
        }
        System.out.println("classes " + cls);

        // Subnormals and a float/double mix.
        double sub = Double.MIN_NORMAL;
        float subF = Float.MIN_NORMAL;
        int steps = 0;
        while (sub > 0) { sub /= 3; subF /= 3; steps++; }
        System.out.println("steps " + steps + " subF " + h(subF));
        double prod = 1;
        for (int i = 0; i < 2000; i++) prod *= 0.7;
        System.out.println("prod " + h(prod) + " " + h(prod * 1e300 * 1e300));

        double[][] m = new double[6][6];
        double[] b = new double[6];
        for (int i = 0; i < 6; i++) {
            for (int j = 0; j < 6; j++) m[i][j] = 1.0 / (i + j + 1) + (i == j ? 0.01 : 0);
            b[i] = i - 2.5;
        }
        double[] x = null;
        for (int rep = 0; rep < 300; rep++) x = solve(m, b);
        for (int i = 0; i < 6; i++) System.out.print(h(x[i]) + (i == 5 ? "\n" : " "));
    }
}
