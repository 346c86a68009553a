// Floating-point loops whose x87 values end in a store: a value that dies
// at an array or field store, a local stored after it was updated in its
// own register, and double products of a local held in a register by a
// value just computed and by a constant, on the edge values of double and
// float (signed zeros, NaN, infinities, subnormal products, MIN_VALUE,
// MAX_VALUE).  Outside strictfp code a double intermediate may keep the
// x87's wider exponent range, so values that overflow are stored at once
// or go through the strict methods.
public class X87StoreForms {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                               Double.MIN_VALUE, -Double.MIN_VALUE, Double.MAX_VALUE, -Double.MAX_VALUE,
                               2.2250738585072014E-308, 1e-160, -1e-160, 1.0000000000000002, 0.1, 3.0, 1e300,
                               1e-300, 4.9e-322, 1.5e-323};
    // Without the values whose sums overflow.
    static final double[] DN = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                                Double.MIN_VALUE, -Double.MIN_VALUE, 2.2250738585072014E-308, 1e-160, -1e-160,
                                1.0000000000000002, 0.1, 3.0, 1e150, 1e-300, 4.9e-322};
    // Without the large values, for products kept in locals.
    static final double[] DS = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
                                Double.MIN_VALUE, 2.2250738585072014E-308, 1e-160, -1e-160, 1.0000000000000002, 0.1,
                                3.0, 4.9e-322};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                              Float.MIN_VALUE, -Float.MIN_VALUE, Float.MAX_VALUE, -Float.MAX_VALUE, 1.17549435E-38f,
                              1e-20f, 1.0000001f, 0.1f, 3.0f, 1e30f};

    static long h;
    static void mix(double v) { h = h * 31 + Double.doubleToLongBits(v); }
    static void mix(float v) { h = h * 31 + Float.floatToIntBits(v); }
    static void mix(double[] a) { for (double v : a) mix(v); }
    static void mix(float[] a) { for (float v : a) mix(v); }
    static String bits(double v) { return Long.toHexString(Double.doubleToLongBits(v)); }

    double acc;
    static double sacc;

    // A relaxation sweep: each element's new value dies at its store.
    static void sweep(double[] g, double w) {
        double c = 1.0 - w;
        for (int i = 1; i < g.length - 1; i++)
            g[i] = w * (g[i - 1] + g[i + 1]) * 0.5 + c * g[i];
    }

    // Two stored values per iteration, each dying at its store, and a
    // running sum left on the stack across the loop.
    static double pairs(double[] a, double[] b, double[] out) {
        double s = 0.0;
        for (int i = 0; i < a.length; i++) {
            double x = a[i] - b[i];
            out[i] = x + b[i];
            s += x;
        }
        return s;
    }

    // Field and static stores of values dying there.
    void fields(double[] a) {
        for (int i = 0; i < a.length; i++) {
            acc = a[i] * 0.5 + acc;
            sacc = -a[i] - sacc;
        }
    }

    // A butterfly: locals updated in their own registers, then stored.
    static void butterfly(double[] re, double[] im, double wr, double wi) {
        for (int i = 0; i + 1 < re.length; i += 2) {
            double tr = wr * re[i + 1] - wi * im[i + 1];
            double ti = wr * im[i + 1] + wi * re[i + 1];
            double xr = re[i];
            double xi = im[i];
            xr -= tr;
            xi -= ti;
            re[i + 1] = xr;
            im[i + 1] = xi;
            xr += tr;
            xr += tr;
            xi += ti;
            xi += ti;
            re[i] = xr;
            im[i] = xi;
        }
    }

    // A local updated in place, stored, and read again after the store.
    static double updateStoreReread(double[] a, double[] out, double k) {
        double s = 1.0;
        for (int i = 0; i < a.length; i++) {
            s += a[i];
            out[i] = s;
            s = s * k - a[i];
        }
        return s;
    }

    // The register local s times a value computed on the top, stored at once
    // (overflowing and subnormal products included), and s times a constant.
    static void products(double s, double[] a, double[] out1, double[] out2, double[] out3, double[] out4) {
        for (int i = 0; i < a.length; i++) {
            out1[i] = s * -a[i];
            out2[i] = (a[i] + 0.5) * s;
            out3[i] = s * 1e-160;
            out4[i] = a[i] * 1.5e300;
        }
    }

    // Quotients with the register local on either side of a value computed
    // on the top.
    static void quotients(double s, double[] a, double[] out1, double[] out2) {
        for (int i = 0; i < a.length; i++) {
            out1[i] = s / -a[i];
            out2[i] = -a[i] / s;
        }
    }

    // Products kept in locals across iterations and a product of two
    // register locals; strictfp, since DS holds subnormals whose products
    // stay exact in the x87's wider exponent outside FP-strict code.
    static strictfp double chain(double s, double t, double[] a, double[] out) {
        double p = 1.0;
        double q = 0.0;
        for (int i = 0; i < a.length; i++) {
            p = s * (a[i] - q);
            q = p * 0.25;
            q = q * t;
            out[i] = q;
        }
        return p + q;
    }

    static strictfp double chainStrict(double s, double[] a) {
        double p = 1.0;
        for (int i = 0; i < a.length; i++) {
            p = s * (a[i] + p);
            p = p * 1e300;
            p = p * 1e-300;
        }
        return p;
    }

    // Float stores of dying values and float products (exact in double).
    static void floats(float[] a, float[] out, float s) {
        for (int i = 0; i < a.length; i++) {
            float x = a[i] * s;
            out[i] = x - s;
            s = s * 0.5f + 1.0f;
        }
    }

    public static void main(String[] args) {
        for (int round = 0; round < 2; round++) {
            double[] g = DS.clone();
            g[4] = 2.0;
            g[5] = -0.5;
            g[6] = 0.25;
            sweep(g, 0.25);
            sweep(g, 1.75);
            mix(g);
            System.out.println("sweep " + Long.toHexString(h));

            h = 0;
            int n = DN.length;
            double[] b = new double[n];
            for (int i = 0; i < n; i++)
                b[i] = DN[n - 1 - i];
            double[] out = new double[n];
            for (int j = 0; j < n; j++) {
                double[] a2 = {DN[j], DN[(j + 3) % n]};
                double[] b2 = {b[j], DN[(j + 7) % n]};
                double[] o2 = new double[2];
                mix(pairs(a2, b2, o2));
                mix(o2);
                X87StoreForms o = new X87StoreForms();
                sacc = DN[(j + 5) % n];
                o.fields(a2);
                mix(o.acc);
                mix(sacc);
                double[] re = {DN[j], DN[(j + 1) % n], b[j], 1.0}, im = {b[(j + 2) % n], DN[(j + 4) % n], 0.5, DN[j]};
                butterfly(re, im, 0.5, -0.75);
                mix(re);
                mix(im);
                butterfly(re, im, -0.0, 1.0);
                mix(re);
                mix(im);
                double[] a3 = {DN[j], DN[(j + 1) % n]};
                mix(updateStoreReread(a3, o2, 0.5));
                mix(o2);
                mix(updateStoreReread(a3, o2, -3.0));
                mix(o2);
                System.out.println("stores " + bits(DN[j]) + " " + Long.toHexString(h));
                h = 0;
            }

            for (double s : D) {
                h = 0;
                double[] o1 = new double[D.length], o2 = new double[D.length], o3 = new double[D.length],
                         o4 = new double[D.length];
                products(s, D, o1, o2, o3, o4);
                mix(o1);
                mix(o2);
                mix(o3);
                mix(o4);
                String p = Long.toHexString(h);
                h = 0;
                quotients(s, D, o1, o2);
                mix(o1);
                mix(o2);
                System.out.println("s=" + bits(s) + " products " + p + " quotients " + Long.toHexString(h)
                                   + " " + bits(o1[12]) + " " + bits(o2[7]));
            }

            for (double s : DS) {
                double[] co = new double[2];
                for (int j = 0; j < DS.length; j++) {
                    double[] a2 = {DS[j], DS[(j + 1) % DS.length]};
                    double[] a3 = {D[j], D[(j + 9) % D.length], 1e-300};
                    h = 0;
                    mix(chain(s, 1e-160, a2, co));
                    mix(co);
                    mix(chain(s, -3.0, a2, co));
                    mix(co);
                    mix(chainStrict(s, a3));
                    System.out.println("chain " + bits(s) + " " + bits(DS[j]) + " " + Long.toHexString(h));
                }
            }

            float[] fo = new float[F.length];
            for (float s : F) {
                h = 0;
                floats(F, fo, s);
                mix(fo);
                System.out.println("floats " + Integer.toHexString(Float.floatToIntBits(s)) + " "
                                   + Integer.toHexString((int)h));
            }

            h = 0;
            double x = 1e-160;
            double[] one = {1e-160, -1e-160, Double.MIN_VALUE, Double.MAX_VALUE};
            double[] r1 = new double[4], r2 = new double[4], r3 = new double[4], r4 = new double[4];
            products(x, one, r1, r2, r3, r4);
            System.out.println("subnormal " + bits(r1[0]) + " " + bits(r1[1]) + " " + bits(r3[0]) + " " + bits(r4[2])
                               + " " + bits(r4[3]) + " " + bits(r2[0]));
        }
    }
}
