// Runs of moves of one floating constant into locals (x = 0.0; y = 0.0;
// z = 0.0;) are loaded once and given to every local of the run.  The
// locals live on through a loop, so each must hold its own copy: +0.0 and
// -0.0 (told apart by 1/x), NaN (compares false, even with itself), 1.0,
// float and double, runs broken by a field, an array element, an int move or
// another constant, and a run longer than the x87 stack has room for.
public class X87ConstRuns {
    double df;
    float ff;
    static double sd;

    static String zeros(double[] a) {
        double s = 0.0, t = 0.0, u = 0.0;
        float p = 0.0f, q = 0.0f, r = 0.0f;
        for (int i = 0; i < a.length; i++) {
            s += a[i];
            t -= a[i];
            u = u * 0.5 + a[i];
            p += (float) a[i];
            q = q * 2 + 1;
            r -= 1;
        }
        return s + " " + t + " " + u + " " + p + " " + q + " " + r;
    }

    // -0.0 stays negative only while every step keeps it so.
    static String negativeZeros(double[] a) {
        double x = -0.0, y = -0.0, z = -0.0;
        float f = -0.0f, g = -0.0f;
        for (int i = 0; i < a.length; i++) {
            x = x * a[i];
            y = -y;
            if (a[i] > 100)
                z = a[i];
            f = f * (float) a[i];
            g = g + 0.0f;
        }
        return (1 / x) + " " + (1 / y) + " " + (1 / z) + " " + (1 / f) + " " + (1 / g);
    }

    static String nans(double[] a) {
        double x = Double.NaN, y = Double.NaN;
        float f = Float.NaN, g = Float.NaN, h = Float.NaN;
        int eq = 0;
        for (int i = 0; i < a.length; i++) {
            if (x == x) eq++;
            if (y != y) eq += 10;
            if (f < g || f >= g) eq += 100;
            if (a[i] > 2) { y = a[i]; h = 1; }
        }
        return x + " " + y + " " + f + " " + g + " " + h + " " + eq;
    }

    static String ones(double[] a) {
        double x = 1.0, y = 1.0, z = 1.0, w = 1.0;
        float f = 1.0f, g = 1.0f;
        for (int i = 0; i < a.length; i++) {
            x *= a[i];
            y += x;
            z /= 2;
            w = w + y - x;
            f *= 3;
            g -= f;
        }
        return x + " " + y + " " + z + " " + w + " " + f + " " + g;
    }

    // Runs broken by other moves: the field, the element, the int and the
    // other constants take their own values.
    String interleaved(double[] a, float[] b) {
        double x = 1.0;
        df = 1.0;
        double y = 1.0;
        a[0] = 1.0;
        double z = 1.0;
        int k = 0;
        double w = 1.0;
        double v = -0.0;
        double u = 0.0;
        float f = 2.0f;
        ff = 2.0f;
        float g = 2.0f;
        b[1] = 2.0f;
        float h = 2.0f;
        sd = -0.0;
        double t = -0.0;
        for (int i = 0; i < a.length; i++) {
            x += i;
            y -= i;
            z *= 2;
            w /= 2;
            v *= 1;
            u *= -1;
            f += 1;
            g -= 1;
            h *= 2;
            t *= 1;
            k++;
        }
        return x + " " + y + " " + z + " " + w + " " + (1 / v) + " " + (1 / u) + " " + f + " " + g + " " + h + " "
               + (1 / t) + " " + k + " " + df + " " + ff + " " + (1 / sd) + " " + a[0] + " " + b[1];
    }

    // More locals than the x87 stack holds.
    static double wide(double[] a) {
        double c0 = 0.5, c1 = 0.5, c2 = 0.5, c3 = 0.5, c4 = 0.5, c5 = 0.5, c6 = 0.5, c7 = 0.5, c8 = 0.5, c9 = 0.5;
        for (int i = 0; i < a.length; i++) {
            c0 += a[i]; c1 -= a[i]; c2 *= a[i]; c3 += 2 * a[i]; c4 -= 3 * a[i];
            c5 += c0; c6 -= c1; c7 += c2; c8 *= 0.5; c9 += c3 - c4;
        }
        return c0 + 2 * c1 + 3 * c2 + 4 * c3 + 5 * c4 + 6 * c5 + 7 * c6 + 8 * c7 + 9 * c8 + 10 * c9;
    }

    public static void main(String[] args) {
        double[] a = {1.5, -2.0, 3.25, 0.0, 7.0};
        float[] b = new float[3];
        X87ConstRuns o = new X87ConstRuns();
        for (int k = 0; k < 3; k++) {
            System.out.println(zeros(a));
            System.out.println(negativeZeros(a) + " | " + negativeZeros(new double[] {2.0, 200.0}));
            System.out.println(nans(a) + " | " + nans(new double[0]));
            System.out.println(ones(a));
            System.out.println(o.interleaved(a.clone(), b));
            System.out.println(wide(a));
        }
    }
}
