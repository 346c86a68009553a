// Nested loops keeping several doubles on the x87 stack, with the math
// intrinsics (sin, cos, sqrt, abs, exp) between the inner loops, that the
// interpreter hands over to compiled code mid-loop.  Each method runs once,
// so its loops continue in the transfer compile: at a low threshold in an
// early outer iteration, at the default threshold deep in the innermost
// loop.  A butterfly pass over an array (the shape of an FFT), a rotation
// recurrence and a damped sum with a double slot reused as an int.
public class XferX87Loops {
    static void butterflies(double[] v, int sign) {
        int n = v.length / 2;
        int levels = 0;
        for (int p = 1; p < n; p <<= 1) levels++;
        for (int lev = 0, span = 1; lev < levels; lev++, span *= 2) {
            double p = 1.0, q = 0.0;
            double ang = sign * 0.9 / span;
            double c = Math.sin(ang);
            double d = Math.sin(ang / 2.0);
            double e = 2.0 * d * d;
            for (int b = 0; b < n; b += 2 * span) {
                int i = 2 * b, j = 2 * (b + span);
                double x = v[j], y = v[j + 1];
                v[j] = v[i] - x;
                v[j + 1] = v[i + 1] - y;
                v[i] += x;
                v[i + 1] += y;
            }
            for (int a = 1; a < span; a++) {
                double np = p - c * q - e * p;
                double nq = q + c * p - e * q;
                p = np;
                q = nq;
                for (int b = 0; b < n; b += 2 * span) {
                    int i = 2 * (b + a), j = 2 * (b + a + span);
                    double x = v[j], y = v[j + 1];
                    double rx = p * x - q * y, ry = p * y + q * x;
                    v[j] = v[i] - rx;
                    v[j + 1] = v[i + 1] - ry;
                    v[i] += rx;
                    v[i + 1] += ry;
                }
            }
        }
    }

    // Five doubles live across the inner loop; cos and sqrt per outer step.
    static double rotations(int outer, int inner) {
        double x = 1.0, y = 0.0, r = 0.0, s = 0.0, t = 0.5;
        for (int k = 1; k <= outer; k++) {
            double c = Math.cos(1.0 / k), sn = Math.sqrt(1.0 - c * c);
            for (int j = 0; j < inner; j++) {
                double nx = c * x - sn * y;
                y = sn * x + c * y;
                x = nx;
                r += Math.abs(x) * 1e-3;
                s += y * t;
            }
            t = t * 0.999 + Math.exp(-k) * 0.001;
        }
        return x + y + r + s + t;
    }

    // A double live across the nest whose slot is an int afterwards.
    static double damped(int outer, int inner) {
        double sum = 0;
        {
            double w = Math.sin(0.25) * 3.0;
            for (int k = 0; k < outer; k++) {
                double f = Math.sin(k * 0.01);
                for (int j = 0; j < inner; j++)
                    sum += f * w / (1 + j);
                w *= 0.9995;
            }
        }
        int m = outer * 3;
        return sum + m;
    }

    static double[] make(int n) {
        double[] v = new double[2 * n];
        for (int i = 0; i < v.length; i++) v[i] = ((i * 37 + 11) % 101) / 101.0;
        return v;
    }

    static double checksum(double[] v) {
        double s = 0;
        for (int i = 0; i < v.length; i++) s += v[i] * (i % 7 + 1);
        return s;
    }

    public static void main(String[] args) {
        double[] v = make(1024);
        butterflies(v, 1);
        System.out.println("butterflies " + checksum(v));
        System.out.println("rotations " + rotations(200, 40));
        System.out.println("damped " + damped(300, 20));
    }
}
