// Differences and sums of two field loads, o.x - p.x: the first load of p
// checks p for null and so keeps its own instruction, which leaves p.x on
// the top just above o.x, both dying at the operation; the operation pops
// the top into the entry below (fsubrp st(1),st) instead of exchanging the
// two first.  Values are printed by their bits (every NaN hashes as the
// canonical one).
public class X87PairPopInPlace {
    static final class P {
        double x, y, z;
        float f, g;
    }

    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 1.0e-300, 1.0e300, Double.MAX_VALUE, -Double.MAX_VALUE,
                               Double.MIN_VALUE, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Double.NaN,
                               1.0 / 3.0, -7.25};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.5f, Float.MAX_VALUE, Float.MIN_VALUE, Float.POSITIVE_INFINITY,
                              Float.NEGATIVE_INFINITY, Float.NaN, 1.0f / 3.0f};

    static long mix(long h, double v) { return h * 31 + Double.doubleToLongBits(v); }
    static long mix(long h, float v) { return h * 31 + Float.floatToIntBits(v); }

    // Both operands' first loads keep their instructions: a.x - b.x, a.y + b.y
    // and b.z - a.z, each a pair popped in place.
    static double diff(P a, P b) {
        double dx = a.x - b.x;
        double dy = a.y + b.y;
        double dz = b.z - a.z;
        return dx * 4.0 + dy * 2.0 + dz;
    }

    static float diffF(P a, P b) {
        float d = a.f - b.f;
        float s = b.g + a.g;
        return d * 3.0f - s;
    }

    // Six doubles live across the loop body and the pair: the stack is full
    // when the second load comes.
    static double full(P[] ps, double k) {
        double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
        for (int i = 0; i + 1 < ps.length; i++) {
            P a = ps[i], b = ps[i + 1];
            double d = a.x - b.x;
            s1 += d * k;
            s2 -= d;
            s3 += a.y - b.y;
            s4 = s4 * 0.5 + (b.z - a.z);
            s5 += s1 - s2 * s3 + s4 * k;
        }
        return s1 + s2 * 2.0 + s3 * 3.0 + s4 * 5.0 + s5 * 7.0;
    }

    // Strict code: the difference is exact to the double; no intermediate
    // keeps a wider exponent (MAX_VALUE - -MAX_VALUE is infinity).
    static strictfp double strict(P a, P b) {
        double d = a.x - b.x;
        double e = a.y + b.y;
        return d * 0.5 + e * 0.5;
    }

    public static void main(String[] args) {
        long h = 0, hs = 0, hf = 0;
        P a = new P(), b = new P();
        for (int i = 0; i < D.length; i++) {
            for (int j = 0; j < D.length; j++) {
                a.x = D[i]; a.y = D[j]; a.z = D[(i + j) % D.length];
                b.x = D[j]; b.y = D[i]; b.z = D[(i * 3 + 1) % D.length];
                // Values kept in the double range outside strict code.
                if (Math.abs(D[i]) < 1.0e200 && Math.abs(D[j]) < 1.0e200 && Math.abs(a.z) < 1.0e200
                    && Math.abs(b.z) < 1.0e200)
                    h = mix(h, diff(a, b));
                hs = mix(hs, strict(a, b));
            }
        }
        for (int i = 0; i < F.length; i++) {
            for (int j = 0; j < F.length; j++) {
                a.f = F[i]; a.g = F[j]; b.f = F[j]; b.g = F[(i + j) % F.length];
                if (Math.abs(F[i]) < 1.0e30f && Math.abs(F[j]) < 1.0e30f && Math.abs(b.g) < 1.0e30f)
                    hf = mix(hf, diffF(a, b));
            }
        }
        System.out.println("diff " + h);
        System.out.println("strict " + hs);
        System.out.println("float " + hf);
        P[] ps = new P[12];
        for (int i = 0; i < ps.length; i++) {
            ps[i] = new P();
            ps[i].x = i * 0.75 - 3.0;
            ps[i].y = i % 3 == 0 ? -0.0 : 1.0 / (i + 1);
            ps[i].z = (i & 1) == 0 ? 0.0 : -2.5 * i;
        }
        System.out.println("full " + full(ps, 0.125) + " " + full(ps, -3.0));
        ps[5].x = Double.POSITIVE_INFINITY;
        System.out.println("inf " + full(ps, 1.0));
        ps[7].y = Double.NaN;
        System.out.println("nan " + full(ps, 1.0));
        System.out.println(diff(a, b) + " " + strict(a, b) + " " + diffF(a, b));
        P n = null;
        try {
            diff(a, n);
            System.out.println("no exception");
        } catch (NullPointerException e) {
            System.out.println("NullPointerException");
        }
    }
}
