// Updates d = d op s where s, made just before d, dies there (the butterfly
// of an FFT, ti = wr * im + wi * re, compiled for the transfer into its
// loop): the operation may pop d's old value into s's entry, which then
// holds d's new value.  Sums, differences, quotients and products of the
// two halves, double and float, default and strict rounding, and a d that
// lives on across the loop's back edge.  Values are printed by their bits
// (NaN payloads left to the processor: every NaN hashes as the canonical
// one).  Outside strictfp the products stay in range, so no intermediate
// keeps the x87's wider exponent.
public class X87InPlacePopDying {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -7.25, 1.0 / 3.0, 1.0e-150, 1.0e150, Double.NaN,
                               Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, 0.1, 6.0, -0.125};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, -7.25f, 1.0f / 3.0f, 1.0e-18f, 1.0e18f, Float.NaN,
                              Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, 0.1f, 6.0f, -0.125f};
    static final double[] E = {1.0e308, -1.0e308, 4.9e-324, Double.MIN_NORMAL, Double.MAX_VALUE, 3.0, 0.5, -2.0};

    static final double[] G = {2.0, -0.5, 1.0e-3, 7.0, -3.25, 0.0, 1.0e100, 4.0, 0.75, -1.0e-100};

    static long mix(long h, double v) { return h * 31 + Double.doubleToLongBits(v); }
    static long mix(long h, float v) { return h * 31 + Float.floatToIntBits(v); }

    // The butterfly of an in-place FFT: twiddles wr, wi carried by the outer
    // loop, two elements read twice each, both halves of their complex
    // product, then the sum and differences that update the data.
    static long butterflies(double[] data, int op) {
        int n = data.length / 2;
        double wr = 1.0, wi = 0.0;
        for (int a = 0; a < 3; a++) {
            for (int b = a; b + 1 < n; b += 2) {
                int i = 2 * b, j = 2 * (b + 1);
                double tr = wr * data[j] - wi * data[j + 1];
                double ti = op == 0 ? wr * data[j + 1] + wi * data[j]
                          : op == 1 ? wi * data[j + 1] - wr * data[j]
                          : op == 2 ? wr * data[j + 1] / (wi * data[j]) : wi * data[j + 1] * (wr * data[j]);
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            double t = wr;
            wr += t * -0.25 - wi * 0.5;
            wi += wi * -0.25 + t * 0.5;
        }
        long h = 0;
        for (double v : data)
            h = mix(h, v);
        return h;
    }

    // The same with the two elements read once into locals: the products
    // of the twiddles with locals, where the element loads above may fold
    // into the products instead.
    static long butterfliesThroughLocals(double[] data) {
        int n = data.length / 2;
        double wr = 1.0, wi = 0.0;
        for (int a = 0; a < 3; a++) {
            for (int b = a; b + 1 < n; b += 2) {
                int i = 2 * b, j = 2 * (b + 1);
                double re = data[j], im = data[j + 1];
                double tr = wr * re - wi * im;
                double ti = wr * im + wi * re;
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            double t = wr;
            wr += t * -0.25 - wi * 0.5;
            wi += wi * -0.25 + t * 0.5;
        }
        long h = 0;
        for (double v : data)
            h = mix(h, v);
        return h;
    }

    static long floats(float[] a, float wr, float wi) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            float tr = wr * a[i] - wi * a[i + 1];
            float ti = wr * a[i + 1] + wi * a[i];
            float u = wr * a[i + 1] - wi * a[i];
            h = mix(mix(mix(h, tr), ti), u);
        }
        return h;
    }

    // Strict: sums and quotients at the ends of the double range round
    // exactly as the interpreter rounds them.
    static strictfp long strict(double[] a, double wr, double wi) {
        long h = 0;
        for (int i = 0; i + 1 < a.length; i++) {
            double tr = wr * a[i] - wi * a[i + 1];
            double ti = wr * a[i + 1] + wi * a[i];
            double u = wr * a[i + 1] - wi * a[i];
            h = mix(mix(mix(h, tr), ti), u);
        }
        return h;
    }

    // The destination lives on across the loop (a running sum) while the
    // dying value is made inside it.
    static double running(double[] a) {
        double acc = 0.0;
        for (int i = 0; i < a.length; i++) {
            double p = a[i] * 0.5;
            double q = a[(i + 3) % a.length] * 0.25;
            q = p - q;
            acc = acc + q;
        }
        return acc;
    }

    public static void main(String[] args) {
        for (int rep = 0; rep < 3; rep++) {
            for (int op = 0; op < 4; op++)
                System.out.println(butterflies(D.clone(), op) + " " + butterflies(G.clone(), op));
            System.out.println(butterfliesThroughLocals(D.clone()) + " " + butterfliesThroughLocals(G.clone()));
            System.out.println(floats(F, 0.5f, -0.75f) + " " + floats(F, 2.0f, 1.0e-3f));
            System.out.println(strict(E, 0.5, 1.5) + " " + strict(D, 1.0e300, -3.0));
            System.out.println(Double.doubleToLongBits(running(D)) + " " + Double.doubleToLongBits(running(E)));
        }
    }
}
