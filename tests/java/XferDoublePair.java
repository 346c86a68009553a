// A loop nest carried over into compiled code mid-loop, whose inner loop
// keeps doubles on the x87 stack: the register candidates of the loop must
// pair each double's two words in order, never the second word of one
// double with the first word of the next (a value with no home of its own,
// written back over its neighbours when the loop ends).  The first loop
// counts backward branches so that the default threshold transfers inside
// the inner loop of the second nest; the lock block resets d every outer
// round, so only g, which reads d, shows a wrong d.
public class XferDoublePair {
    static long cs = 1;
    static double zero = -0.0;
    static final Object lock = new Object();
    static double[] da = new double[16];

    static void mix(int v) { cs = cs * 31 + v; }
    static void mix(long v) { cs = cs * 31 + (v ^ (v >>> 29)); }
    static void mixR(double v) { mix(Float.floatToIntBits((float) v)); }
    static double nanToQuarter(double v) { return v != v ? 0.25 : v; }
    static int first(int p0, int p1) { return p1; }
    static int handled(int p0) {
        try {
            return -6;
        } catch (ArrayIndexOutOfBoundsException e) {
            return p0 >>> 3;
        }
    }
    static class X0 {
        int xv(int p0) { int s = 0; for (int k = 0; k < (p0 & 3); k++) s += k * p0; return s ^ 509; }
    }
    static class X1 extends X0 {
    }
    static final X0[] xobjs = { new X0(), new X1() };

    static void nest(int seed) {
        long acc = seed;
        {
            int a = seed * 15;
            for (int k1 = 0; k1 < 440; k1++) {
                try {
                    acc += first(a, k1) + xobjs[(k1 >>> 4) & 1].xv(a) + handled(a);
                } catch (RuntimeException x) {
                    mix(x instanceof ArithmeticException ? 5 : 6);
                }
            }
        }
        {
            double d = -0.75, e = -3.5, f = 0.0, g = 1.0;
            for (int k2 = 0; k2 < 89; k2++) {
                double s = (d + k2), c = (e - k2);
                for (int k3 = 0; k3 < 30; k3++) {
                    f = f * 0.5 + (float) (s * c) + k3;
                    g = g * 0.75 + da[(k2 + k3) & 15] * d;
                }
                d = d * 0.5 + (float) s;
                try {
                    synchronized (lock) {
                        d = nanToQuarter((nanToQuarter((nanToQuarter((2.5e9 / zero)) % d)) + 2.5e9));
                    }
                } catch (RuntimeException x) {
                }
            }
            mixR(d); mixR(e); mixR(f); mixR(g);
        }
        mix(acc);
    }

    public static void main(String[] args) {
        for (int k = 0; k < 16; k++)
            da[k] = k / 3.0;
        nest(381);
        System.out.println("checksum " + cs);
    }
}
