// Subtractions and divisions where one operand is a local that lives in an
// x87 register across a loop and the other is a value just computed: both
// operand orders (a - b, b - a, a / b, b / a), with the local first and
// second, the local updated from the fresh value (x = t - x, x = x / t), and
// the butterfly of a complex FFT (tr = wr*x - wi*y; ti = wr*y + wi*x;
// a[j] = a[i] - tr; a[i] += tr).  The operands run over the edge values
// (0, -0.0, 1, -1, MIN_VALUE, subnormals, MAX_VALUE, NaN, infinities) and
// over sums that overflow or cancel; every result is printed as bits, so
// that an operand order swapped, a lost rounding or a changed sign shows.
// The class is strictfp (outside FP-strict code the overflowing sums and
// subnormal results may keep the x87's wider exponent): double results must be the rounded
// IEEE double ones, without the x87's wider exponent range.
public strictfp class X87ReversedOps {
    static final double[] DE = {0d, -0d, 1d, -1d, Double.MIN_VALUE, -Double.MIN_VALUE, 2.2250738585072E-308,
                                Double.MAX_VALUE, -Double.MAX_VALUE, Double.NaN, Double.POSITIVE_INFINITY,
                                Double.NEGATIVE_INFINITY, 0.1, 3d, 1e308, 9007199254740993d, 1.5e-300, 7e-310};
    static final float[] FE = {0f, -0f, 1f, -1f, Float.MIN_VALUE, -Float.MIN_VALUE, 1.1754942E-38f,
                               Float.MAX_VALUE, -Float.MAX_VALUE, Float.NaN, Float.POSITIVE_INFINITY,
                               Float.NEGATIVE_INFINITY, 0.1f, 3f, 3e38f, 16777217f, 1e-30f, 7e-45f};

    static long checksum;

    static void out(String what, double v)
    {
        long bits = Double.doubleToLongBits(v);
        checksum = checksum * 31 + bits;
        System.out.println(what + " " + Long.toHexString(bits));
    }

    static void out(String what, float v)
    {
        int bits = Float.floatToIntBits(v);
        checksum = checksum * 31 + bits;
        System.out.println(what + " " + Integer.toHexString(bits));
    }

    // k is cached for the whole loop; each element gives a fresh product or
    // sum t, combined with k in both orders.  The four results are folded
    // into array slots, one per order, so that no result feeds another.
    static void dOrders(double k, double[] x, double[] y, double[] r)
    {
        for (int i = 0; i < x.length; i++) {
            double t = x[i] * y[i];
            r[4 * i] = k - t;
            r[4 * i + 1] = t - k;
            r[4 * i + 2] = k / t;
            r[4 * i + 3] = t / k;
        }
    }

    static void fOrders(float k, float[] x, float[] y, float[] r)
    {
        for (int i = 0; i < x.length; i++) {
            float t = x[i] + y[i];
            r[4 * i] = k - t;
            r[4 * i + 1] = t - k;
            r[4 * i + 2] = k / t;
            r[4 * i + 3] = t / k;
        }
    }

    // The cached local takes the result: acc = fresh - acc, acc = fresh /
    // acc (the local as the second operand of its own new value), then in
    // the other order.  Every step is printed, so a rounding left out of
    // the local's register shows at the step where it happens.
    static void dUpdate(double start, double[] x, double[] y)
    {
        double a = start, b = start;
        for (int i = 0; i < x.length; i++) {
            a = x[i] * y[i] - a;
            b = b - x[i] * y[i];
            double c = x[i] + y[i];
            double q = c / a;
            double p = a / c;
            out("du " + i, a);
            out("du " + i, b);
            out("du " + i, q);
            out("du " + i, p);
        }
    }

    static void fUpdate(float start, float[] x, float[] y)
    {
        float a = start, b = start;
        for (int i = 0; i < x.length; i++) {
            a = x[i] * y[i] - a;
            b = b / (x[i] + y[i]);
            float q = (x[i] - y[i]) / a;
            out("fu " + i, a);
            out("fu " + i, b);
            out("fu " + i, q);
        }
    }

    // The butterfly of a radix-2 FFT: two products and a difference (or
    // sum) make tr and ti, which are subtracted from and added to elements
    // (a[j] = a[i] - tr: the fresh value second; a[i] += tr: in place).
    static void butterfly(double[] data, double wr, double wi)
    {
        int n = data.length / 4;
        for (int b = 0; b < n; b++) {
            int i = 2 * b, j = 2 * (b + n);
            double tr = wr * data[j] - wi * data[j + 1];
            double ti = wr * data[j + 1] + wi * data[j];
            data[j] = data[i] - tr;
            data[j + 1] = data[i + 1] - ti;
            data[i] += tr;
            data[i + 1] += ti;
        }
    }

    static void fbutterfly(float[] data, float wr, float wi)
    {
        int n = data.length / 4;
        for (int b = 0; b < n; b++) {
            int i = 2 * b, j = 2 * (b + n);
            float tr = wr * data[j] - wi * data[j + 1];
            float ti = wr * data[j + 1] + wi * data[j];
            data[j] = data[i] - tr;
            data[j + 1] = data[i + 1] - ti;
            data[i] += tr;
            data[i + 1] += ti;
        }
    }

    // A whole transform, as the benchmark runs it: the twiddles wr and wi
    // are cached locals updated by a recurrence after each inner loop.
    static void transform(double[] data, int direction)
    {
        int n = data.length / 2;
        for (int len = 1; len < n; len <<= 1) {
            double theta = direction * Math.PI / len;
            double s = Math.sin(0.5 * theta);
            double wpr = -2.0 * s * s, wpi = Math.sin(theta);
            double wr = 1.0, wi = 0.0;
            for (int a = 0; a < len; a++) {
                for (int b = a; b < n; b += 2 * len) {
                    int i = 2 * b, j = 2 * (b + len);
                    double tr = wr * data[j] - wi * data[j + 1];
                    double ti = wr * data[j + 1] + wi * data[j];
                    data[j] = data[i] - tr;
                    data[j + 1] = data[i + 1] - ti;
                    data[i] += tr;
                    data[i + 1] += ti;
                }
                double t = wr;
                wr += t * wpr - wi * wpi;
                wi += wi * wpr + t * wpi;
            }
        }
    }

    // A sum whose rounding decides the next difference: s = k - (s + v)
    // keeps s in a register; overflowing and cancelling steps included.
    static double dRunning(double k, double[] v)
    {
        double s = 0;
        for (int i = 0; i < v.length; i++) {
            double t = s + v[i];
            s = k - t;
            double u = v[i] - s;
            s = u / k - s;
        }
        return s;
    }

    static float fRunning(float k, float[] v)
    {
        float s = 0;
        for (int i = 0; i < v.length; i++) {
            float t = s + v[i];
            s = k - t;
            float u = v[i] - s;
            s = u / k - s;
        }
        return s;
    }

    // Horner's rule with the coefficient read from the array by the add or
    // subtract itself: the element is no x87 entry, whatever an earlier
    // value of the same temporary left on the stack.
    static double hornerD(double[] c, double x)
    {
        double r = 0;
        for (int i = c.length - 1; i >= 0; i--)
            r = r * x + c[i];
        return r;
    }

    static double hornerDSub(double[] c, double x)
    {
        double r = 0;
        for (int i = c.length - 1; i >= 0; i--)
            r = c[i] - r * x;
        return r;
    }

    static float hornerF(float[] c, float x)
    {
        float r = 0f;
        for (int i = c.length - 1; i >= 0; i--)
            r = r * x + c[i];
        return r;
    }

    static float hornerFSub(float[] c, float x)
    {
        float r = 0f;
        for (int i = c.length - 1; i >= 0; i--)
            r = c[i] - r * x;
        return r;
    }

    public static void main(String[] args)
    {
        int n = DE.length;
        double[] dx = new double[n * n], dy = new double[n * n];
        float[] fx = new float[n * n], fy = new float[n * n];
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                dx[i * n + j] = DE[i];
                dy[i * n + j] = DE[j];
                fx[i * n + j] = FE[i];
                fy[i * n + j] = FE[j];
            }
        }
        double[] dr = new double[4 * n * n];
        float[] fr = new float[4 * n * n];
        // Hot: many calls before the printed ones.
        for (int rep = 0; rep < 40; rep++) {
            dOrders(DE[rep % n], dx, dy, dr);
            fOrders(FE[rep % n], fx, fy, fr);
        }
        for (int k = 0; k < n; k++) {
            dOrders(DE[k], dx, dy, dr);
            fOrders(FE[k], fx, fy, fr);
            long dh = 0;
            int fh = 0;
            for (int i = 0; i < dr.length; i++) {
                dh = dh * 31 + Double.doubleToLongBits(dr[i]);
                fh = fh * 31 + Float.floatToIntBits(fr[i]);
            }
            System.out.println("orders " + k + " " + Long.toHexString(dh) + " " + Integer.toHexString(fh));
        }
        // A few single results in full, to show which order went wrong.
        for (int i = 0; i < 4 * n; i += 4) {
            out("d k-t", dr[i]);
            out("d t-k", dr[i + 1]);
            out("d k/t", dr[i + 2]);
            out("d t/k", dr[i + 3]);
            out("f k-t", fr[i]);
            out("f t-k", fr[i + 1]);
            out("f k/t", fr[i + 2]);
            out("f t/k", fr[i + 3]);
        }
        double[] ux = {3, 0.1, -0d, 1e308, 1e308, Double.MIN_VALUE, 1, Double.NaN, 2, 5};
        double[] uy = {0.5, 7, 0d, 10, -10, 0.5, Double.POSITIVE_INFINITY, 1, -0.25, 1e-320};
        float[] vx = {3, 0.1f, -0f, 3e38f, 3e38f, Float.MIN_VALUE, 1, Float.NaN, 2, 5};
        float[] vy = {0.5f, 7, 0f, 10, -10, 0.5f, Float.POSITIVE_INFINITY, 1, -0.25f, 1e-40f};
        for (int rep = 0; rep < 30; rep++) {
            dRunning(1.25, ux);
            fRunning(1.25f, vx);
        }
        dUpdate(0.75, ux, uy);
        fUpdate(0.75f, vx, vy);
        for (int i = 0; i < n; i++) {
            out("drun " + i, dRunning(DE[i], ux));
            out("frun " + i, fRunning(FE[i], vx));
        }

        int m = 64;
        double[] data = new double[2 * m];
        float[] fdata = new float[2 * m];
        for (int rep = 0; rep < 30; rep++) {
            for (int i = 0; i < 2 * m; i++) {
                data[i] = DE[(i + rep) % n];
                fdata[i] = FE[(i * 7 + rep) % n];
            }
            butterfly(data, DE[rep % n], DE[(rep * 5 + 3) % n]);
            fbutterfly(fdata, FE[rep % n], FE[(rep * 5 + 3) % n]);
            long dh = 0;
            int fh = 0;
            for (int i = 0; i < 2 * m; i++) {
                dh = dh * 31 + Double.doubleToLongBits(data[i]);
                fh = fh * 31 + Float.floatToIntBits(fdata[i]);
            }
            System.out.println("bfly " + rep + " " + Long.toHexString(dh) + " " + Integer.toHexString(fh));
        }
        int seed = 12345;
        for (int i = 0; i < 2 * m; i++) {
            seed = seed * 1103515245 + 12345;
            data[i] = ((seed >>> 8) & 0xFFFF) / 65536.0 - 0.5;
        }
        for (int rep = 0; rep < 20; rep++) {
            transform(data, -1);
            transform(data, 1);
        }
        long th = 0;
        for (int i = 0; i < 2 * m; i++)
            th = th * 31 + Double.doubleToLongBits(data[i]);
        System.out.println("transform " + Long.toHexString(th));
        out("fft0", data[0]);
        out("fft1", data[1]);
        double[] hc = {1.5, -2.25, 0.1, 3e-300, -7.0, 1e300, 0.5};
        float[] hf = {1.5f, -2.25f, 0.1f, 3e-30f, -7f, 1e30f, 0.5f};
        for (int rep = 0; rep < 40; rep++) {
            hornerD(hc, DE[rep % n]);
            hornerDSub(hc, DE[rep % n]);
            hornerF(hf, FE[rep % n]);
            hornerFSub(hf, FE[rep % n]);
        }
        for (int i = 0; i < n; i++) {
            out("hd " + i, hornerD(hc, DE[i]));
            out("hds " + i, hornerDSub(hc, DE[i]));
            out("hf " + i, hornerF(hf, FE[i]));
            out("hfs " + i, hornerFSub(hf, FE[i]));
        }
        System.out.println("checksum " + Long.toHexString(checksum));
    }
}
