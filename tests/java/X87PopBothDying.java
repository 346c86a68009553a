// Compound updates of fields and elements by a product or quotient of
// locals, o.f -= x * y: the field value and the product are the front end's
// temporaries, both dying at the update, which pops the product into the
// field value's entry.  step() keeps six doubles live on the x87 stack, so
// that the product fills it.  Every value is printed by its bits (NaN
// payloads are left to the processor: every NaN hashes as the canonical one).
public class X87PopBothDying {
    static final class Body {
        double x, y, z, vx, vy, m;
    }

    // Outside strictfp an intermediate may keep the x87 exponent range: the
    // values that reach products keep them in the double range; the strict
    // method takes the overflowing and subnormal ones.
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 1.0e-150, 1.0e150, -2.5, Double.POSITIVE_INFINITY,
                               Double.NEGATIVE_INFINITY, Double.NaN, 3.0, 1.0 / 3.0, -7.25};
    static final double[] E = {0.0, -0.0, 1.0e300, -1.0e300, 3.0e-320, Double.MIN_NORMAL, Double.MAX_VALUE,
                               1.0e-200, Double.POSITIVE_INFINITY, Double.NaN, 1.5};

    static long mix(long h, double v) { return h * 31 + Double.doubleToLongBits(v); }

    // Six locals live across the updates (dx, dy, dz, half, am, bm) and the
    // field value: the product is the eighth x87 entry.
    static void step(Body a, Body b, double dt) {
        double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        double d2 = dx * dx + dy * dy + dz * dz + 1.0;
        double half = d2 * 0.5;
        double mag = dt / d2;
        double am = a.m * mag, bm = b.m * mag;
        a.vx -= dx * bm;
        a.vy -= dy * bm;
        b.vx += dx * am;
        b.vy += dy * am;
        a.z -= dz * bm;
        a.m *= dx * dt;
        b.m /= dy * dt;
        a.x -= dy / am;
        b.y -= dt + dx;
        b.z += dz * half;
    }

    // The update of an element with the stack far from full.
    static void rows(double[] ri, double[] rj, double f, int n) {
        for (int k = 0; k < n; k++) {
            ri[k] -= f * rj[k];
            rj[k] /= f - ri[k];
        }
    }

    // Strict code rounds every product: x * y overflows to infinity, and a
    // subnormal product is rounded once.
    static strictfp long strict(double[] e) {
        long h = 0;
        Body o = new Body();
        for (int i = 0; i + 1 < e.length; i++) {
            double x = e[i], y = e[i + 1];
            o.vx = x;
            o.vy = y;
            o.vx -= x * y;
            o.vy += y / (x + 1.0);
            o.m = 0.5;
            o.m -= x * 1.0e-300 * y;
            h = mix(mix(mix(h, o.vx), o.vy), o.m);
        }
        return h;
    }

    public static void main(String[] args) {
        long h = 0;
        for (int i = 0; i < D.length; i++) {
            for (int j = 0; j < D.length; j += 3) {
                Body a = new Body(), b = new Body();
                a.x = D[i]; a.y = D[j]; a.vx = 0.25; a.vy = D[(i + j) % D.length]; a.m = 2.0; a.z = D[(i + 3) % D.length];
                b.x = D[j]; b.y = 1.5; b.vx = D[i]; b.vy = -0.0; b.m = 3.0;
                step(a, b, 0.01);
                h = mix(mix(mix(mix(mix(mix(h, a.vx), a.vy), b.vx), b.vy), a.m), b.m);
                h = mix(mix(mix(mix(h, a.x), b.y), a.z), b.z);
            }
        }
        System.out.println("step " + h);
        double[] ri = D.clone(), rj = new double[D.length];
        for (int k = 0; k < rj.length; k++)
            rj[k] = D[(k + 5) % D.length];
        h = 0;
        for (int r = 0; r < 3; r++) {
            rows(ri, rj, 0.75 - r, ri.length);
            for (int k = 0; k < ri.length; k++)
                h = mix(mix(h, ri[k]), rj[k]);
        }
        System.out.println("rows " + h);
        System.out.println("strict " + strict(E));
        Body a = new Body(), b = new Body();
        a.x = 1.0; b.x = 2.5; a.y = 0.5; b.y = -1.0; a.m = 2.0; b.m = 3.0; a.z = -0.75;
        for (int i = 0; i < 4; i++)
            step(a, b, 0.01);
        System.out.println(a.vx + " " + a.vy + " " + b.vx + " " + b.vy + " " + a.m + " " + b.m + " " + a.x + " " + b.y + " " + a.z + " " + b.z);
    }
}
