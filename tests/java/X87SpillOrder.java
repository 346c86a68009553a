// x87 register-stack bookkeeping: a float stored into a frame word that a
// dead double temporary also used, and a full x87 stack spilling a dead
// entry from below the two operands of a float addition.
public class X87SpillOrder {
    static float[] fa = new float[16];
    static long cs;

    static void mix(int v) { cs = cs * 31 + v; }
    static void mixF(float v) { mix(Float.floatToIntBits(v)); }

    // (float) of a call's double result, then more calls: the stale double
    // must not be written back over the float.
    static float narrowedAcrossCalls(float p0) {
        return ((float) Math.sqrt(Math.abs(p0))) - (Math.max(fa[3], p0) - Math.min(p0, p0));
    }

    // Two doubles and their sines live across a try block whose float sum
    // needs room on a full x87 stack.
    static long fullStackSum(int n) {
        cs = 0;
        double d = 1.25, e = 2.0;
        for (int k = 0; k < n; k++) {
            double s = Math.sin(d), c = Math.sin(e);
            d = d * 0.5 + (float) s;
            e = e * 0.25 - (float) c;
            try {
                mixF(fa[k & 15] + 1.0f);
            } catch (RuntimeException x) {
                mix(6);
            }
        }
        System.out.println("doubles " + d + " " + e);
        return cs;
    }

    public static void main(String[] args) {
        float[] edges = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -3.0f, Float.MIN_VALUE, Float.MAX_VALUE,
                         -Float.MAX_VALUE, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, Float.NaN, 1e-40f};
        for (int i = 0; i < 16; i++)
            fa[i] = i * 0.61f - 3;
        for (int round = 0; round < 2; round++) {
            fa[3] = round == 0 ? -0.89f : Float.NaN;
            for (float v : edges)
                System.out.println("narrowed " + v + " " + narrowedAcrossCalls(v));
        }
        for (int i = 0; i < 16; i++)
            fa[i] = i + 1;
        for (int n : new int[] {0, 1, 3, 18, 100})
            System.out.println("full " + n + " " + fullStackSum(n));
    }
}
