// A loop nest entered compiled by the transfer from the interpreter, in a
// method whose earlier loop throws out of a synchronized block on every
// iteration (a constant condition javac folds): the transfer's entry block
// counts as a rare path, and the block order must still hand the loop its
// values (this hung in the inner loop at the default threshold).
public class XferRareEntry {
    static class E extends RuntimeException { int code; E(int c) { code = c; } }
    static long cs = 17;
    static double[] da = new double[16];
    static long[] la = new long[16];
    static Object[] objs = { new Object(), new Object() };
    static boolean sz = true;
    static void mix(long v) { cs = cs * 31 + v; }
    static void mixR(double v) { cs = cs * 31 + Double.doubleToLongBits(v); }
    static void hot1(int seed) {
        long acc = seed;
        {
            int a = seed * 34;
            for (int k1 = 0; k1 < 344; k1++) {
                a = a * 31 + (k1 ^ (a >>> 9));
                try {
                    acc += a;
                    synchronized (objs[1]) {
                        if (((- -0.0f) < (- -1.0f))) throw new E(73);
                    }
                } catch (E x) {
                    mix(x.code);
                } catch (RuntimeException x) {
                    mix(x instanceof ArithmeticException ? 5 : 6);
                }
            }
            mix(a);
        }
        {
            double d = -0.75, e = 2.0, f = 0.0, g = 1.0;
            for (int k2 = 0; k2 < 45; k2++) {
                double s = d + k2, c = e - k2;
                for (int k3 = 0; k3 < 39; k3++) {
                    f = f * 0.5 + (float) (s * c) + k3;
                    g = g * 0.75 + da[(k2 + k3) & 15] - d;
                    if (f > 1e6) f = -f * 1e-6;
                }
                d = d * 0.5 + (float) s;
                e = e * 0.25 - (float) c;
                try {
                    long l157 = la[k2 & 15];
                } catch (E x) {
                    mix(x.code);
                } catch (RuntimeException x) {
                    mix(x instanceof ArithmeticException ? 5 : 6);
                }
            }
            mixR(d); mixR(e); mixR(f); mixR(g);
        }
        mix(acc);
    }
    public static void main(String[] args) {
        for (int i = 0; i < 16; i++) da[i] = i * 0.375 - 2;
        hot1(326);
        System.out.println("hot1 " + cs);
    }
}
