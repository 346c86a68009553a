// A field or static load that is the first operand of an x87 operation
// right after the load, x = o.f - p with p computed before it: the
// operation reads the load's memory in place through the reversed operator
// on p (fsubr m64, fdivr m64), the load takes no instruction (an element
// keeps its load).  Values are printed by their bits (every NaN hashes as
// the canonical one).
public class X87FoldFirstOperand {
    static final class P {
        double x, y;
        float f, g;
    }

    static double sd = 6.5;
    static float sf = -2.25f;

    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 1.0e-300, 1.0e300, Double.MAX_VALUE, Double.MIN_VALUE,
                               Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Double.NaN, 1.0 / 3.0, -7.25};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.5f, 3.0f, Float.MAX_VALUE, Float.MIN_VALUE,
                              Float.POSITIVE_INFINITY, Float.NaN, 1.0f / 3.0f};

    static long mix(long h, double v) { return h * 31 + Double.doubleToLongBits(v); }
    static long mix(long h, float v) { return h * 31 + Float.floatToIntBits(v); }

    // o.y checks o for null, so each later load of o cannot raise; each
    // operator reads its field as the first operand.
    static long fields(P o, double k) {
        double p = o.y * k;
        double s = o.x - p;
        double q = o.x / s;
        double m = o.y * q;
        double a = o.x + m;
        return mix(mix(mix(mix(0, s), q), m), a);
    }

    static long floats(P o, float k) {
        float p = o.g * k;
        float s = o.f - p;
        float q = o.f / s;
        float a = o.g + q;
        return mix(mix(mix(0, s), q), a);
    }

    // Elements and statics, in a loop whose products are made first.
    static double elements(double[] v, double k) {
        double acc = 0;
        for (int i = 0; i < v.length; i++) {
            double p = acc * k + 1.0;
            double d = v[i] - p;
            double e = sd / d;
            acc = d * 0.25 + e * 0.125;
        }
        return acc;
    }

    static float elementsF(float[] v, float k) {
        float acc = 0;
        for (int i = 0; i < v.length; i++) {
            float p = acc * k + 1.0f;
            float d = v[i] - p;
            float e = sf / d;
            acc = d * 0.25f + e;
        }
        return acc;
    }

    // Field updates a.x -= d * m of a pair loop: the product, left on the
    // top, is the operand the field is read against (fsubr [a.x]) and the
    // store pops it.
    static void pull(P[] ps, double k) {
        for (int i = 0; i + 1 < ps.length; i++) {
            P a = ps[i], b = ps[i + 1];
            double d = a.x - b.x, e = a.y - b.y;
            double m = k / (d * d + e * e + 1.0);
            a.x -= d * m;
            a.y -= e * m;
            b.x += d * m;
            b.y += e * m;
        }
    }

    // Strict code: each result is the double's, overflow and underflow
    // included (MAX_VALUE / MIN_VALUE, MIN_VALUE * 0.5).
    static strictfp long strict(P o, double k) {
        double p = o.y * k;
        double q = o.x / p;
        double m = o.x * p;
        double s = o.x - p;
        return mix(mix(mix(0, q), m), s);
    }

    // Strict code reading elements as first operands against a value it
    // stored before: t, rounded to a double where it is made (MIN_VALUE *
    // 0.5 is 0), is the other operand of a[n] - t and a[i] / t, the
    // element's index made by a division between the store and the use.
    static strictfp long storedThenRead(double[] a, double[] out) {
        long h = 0;
        for (int i = 0; i < a.length; i++) {
            double t = a[i] * 0.5;
            out[0] = t;
            int n = (i + 1) % a.length;
            t = a[n] - t;
            out[1] = t;
            double q = a[i] / t;
            h = mix(mix(mix(h, out[0]), t), q + n);
        }
        return h;
    }

    public static void main(String[] args) {
        long h = 0;
        P o = new P();
        for (double x : D)
            for (double y : D) {
                o.x = x;
                o.y = y;
                h = mix(h, (double) strict(o, 0.5));
                h = mix(h, (double) strict(o, 2.0));
                if (Math.abs(x) < 1e200 && Math.abs(y) < 1e200 && (x == 0 || Math.abs(x) > 1e-200)
                    && (y == 0 || Math.abs(y) > 1e-200))
                    h = h * 31 + fields(o, 1.5);
            }
        System.out.println("doubles " + h);
        System.out.println("stored " + storedThenRead(D, new double[2]));
        h = 0;
        for (float f : F)
            for (float g : F) {
                o.f = f;
                o.g = g;
                h = h * 31 + floats(o, 0.75f);
            }
        System.out.println("floats " + h);
        double[] v = new double[40];
        float[] w = new float[40];
        for (int i = 0; i < v.length; i++) {
            v[i] = i * 0.37 - 5.0;
            w[i] = i * 0.61f - 9.0f;
        }
        P[] ps = new P[9];
        for (int i = 0; i < ps.length; i++) {
            ps[i] = new P();
            ps[i].x = i * 1.25 - 3.0;
            ps[i].y = 2.0 - i * i * 0.125;
        }
        for (int s = 0; s < 30; s++)
            pull(ps, 0.01);
        h = 0;
        for (P p : ps)
            h = mix(mix(h, p.x), p.y);
        System.out.println("pairs " + h);
        System.out.println("elements " + Double.doubleToLongBits(elements(v, 0.3)) + " "
                           + Float.floatToIntBits(elementsF(w, 0.2f)));
    }
}
