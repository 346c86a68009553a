// Compares and operations with a constant first operand: the constant is
// loaded onto the x87 stack before the other operand, which must then be
// brought above it (or the two exchanged) the right way round.  Covers
// compares of a constant against an expression (branches, booleans and the
// three-way results of fcmpl/fcmpg), constant against constant after
// folding, and constant-first subtraction and division, over the edge
// values of double and float.
public class X87CompareConsts {
    static final double[] DV = {0.0, -0.0, 1.5, -1.5, Double.NaN, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, Double.MIN_VALUE, Double.MAX_VALUE, 1e-15, 0.5};
    static final float[] FV = {0.0f, -0.0f, 1.5f, -1.5f, Float.NaN, Float.POSITIVE_INFINITY,
        Float.NEGATIVE_INFINITY, Float.MIN_VALUE, Float.MAX_VALUE, 1e-7f, 0.5f};

    // Mask of the six relations with the constant first.
    static int constFirst(double x) {
        int r = 0;
        if (1e-15 < Math.abs(x - 0.5)) r |= 1;
        if (1e-15 <= Math.abs(x - 0.5)) r |= 2;
        if (1e-15 > Math.abs(x - 0.5)) r |= 4;
        if (1e-15 >= Math.abs(x - 0.5)) r |= 8;
        if (1.5 == x * 1.0) r |= 16;
        if (1.5 != x + 0.0) r |= 32;
        return r;
    }

    // The same, as booleans and the constant second.
    static int constSecond(double x) {
        boolean lt = x - 0.5 < 1e-15, le = x - 0.5 <= 1e-15, gt = x - 0.5 > 1e-15;
        boolean ge = x - 0.5 >= 1e-15, eq = x * 2.5 == 3.75, ne = x * 2.5 != 3.75;
        return (lt ? 1 : 0) | (le ? 2 : 0) | (gt ? 4 : 0) | (ge ? 8 : 0) | (eq ? 16 : 0) | (ne ? 32 : 0);
    }

    static int constFirstF(float x) {
        boolean lt = 1e-7f < x * 3f, le = 1e-7f <= x * 3f, gt = 1e-7f > x * 3f;
        boolean ge = 1e-7f >= x * 3f, eq = 4.5f == x * 3f, ne = 4.5f != x * 3f;
        return (lt ? 1 : 0) | (le ? 2 : 0) | (gt ? 4 : 0) | (ge ? 8 : 0) | (eq ? 16 : 0) | (ne ? 32 : 0);
    }

    // Three-way results (fcmpl for < and <=, fcmpg for > and >=, as javac
    // emits them) of a constant against an expression, both orders.
    static int cmp3(double a, double b) {
        return a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
    }

    static int threeWay(double x) {
        int k = 0;
        k = k * 4 + cmp3(1e-15, x * 1.5) + 1;
        k = k * 4 + cmp3(x * 1.5, 1e-15) + 1;
        k = k * 4 + Double.compare(2.25, x * 1.5) + 1;
        k = k * 4 + Double.compare(x * 1.5, 2.25) + 1;
        return k;
    }

    static int cmp3F(float a, float b) {
        return a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
    }

    static int threeWayF(float x) {
        int k = 0;
        k = k * 4 + cmp3F(1e-7f, x * 1.5f) + 1;
        k = k * 4 + cmp3F(x * 1.5f, 1e-7f) + 1;
        k = k * 4 + Float.compare(2.25f, x * 1.5f) + 1;
        k = k * 4 + Float.compare(x * 1.5f, 2.25f) + 1;
        return k;
    }

    // Constant against constant (folded, or computed from final values).
    static final double HALF = 0.5, THIRD = 1.0 / 3.0;

    static int constConst() {
        int r = 0;
        if (Math.abs(Math.sin(Math.PI / 6) - 0.5) < 1e-15) r |= 1;
        if (HALF > THIRD) r |= 2;
        if (THIRD * 3.0 == 1.0) r |= 4;
        if (1e-15 < HALF - THIRD) r |= 8;
        if (Double.compare(HALF, THIRD) > 0) r |= 16;
        if (0.1 + 0.2 != 0.3) r |= 32;
        return r;
    }

    // Constant-first subtraction and division.
    static double subFirst(double x) { return 1.5 - x * 1.0; }
    static double divFirst(double x) { return 1.5 / (x + 0.0); }
    static double subDivFirst(double x) { return (2.5 - x) / (0.75 - x); }
    static float subFirstF(float x) { return 1.5f - x * 1.0f; }
    static float divFirstF(float x) { return 1.5f / (x + 0.0f); }

    static String show(double d) {
        if (d == 0.0 && 1.0 / d < 0) return "-0.0";
        return Double.toString(d);
    }

    static String show(float f) {
        if (f == 0.0f && 1.0f / f < 0) return "-0.0";
        return Float.toString(f);
    }

    public static void main(String[] args) {
        for (int round = 0; round < 3; round++) {
            StringBuilder sb = new StringBuilder();
            for (double x : DV) {
                sb.append(show(x)).append(": ").append(constFirst(x)).append(' ').append(constSecond(x))
                  .append(' ').append(threeWay(x)).append(' ').append(show(subFirst(x))).append(' ')
                  .append(show(divFirst(x))).append(' ').append(show(subDivFirst(x))).append('\n');
            }
            for (float x : FV) {
                sb.append(show(x)).append("f: ").append(constFirstF(x)).append(' ').append(threeWayF(x))
                  .append(' ').append(show(subFirstF(x))).append(' ').append(show(divFirstF(x))).append('\n');
            }
            sb.append("constConst ").append(constConst()).append('\n');
            if (round == 2) System.out.print(sb);
        }
    }
}
