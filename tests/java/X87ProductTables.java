// Many x87 values live in one method: a table of the relations of a
// product against a constant, with the constant on either side, computed
// as booleans; and the int and then the long conversion of one double kept
// on the x87 stack between them.  The products stay in the double range
// (an intermediate beyond it may keep the x87's wider exponent).
public class X87ProductTables {
    static final double[] DV = {0.0, -0.0, 1.0, -1.0, 1.5, 0.75, 2.0, Double.NaN, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, Double.MIN_VALUE, 3e9, -3e9, 9.3e18, -1e19};

    static int bits(boolean[] b) {
        int r = 0;
        for (int i = 0; i < b.length; i++)
            if (b[i]) r |= 1 << i;
        return r;
    }

    static int table(double x, double y) {
        boolean[] b = new boolean[12];
        b[0] = x * y < 1.5;
        b[1] = x * y <= 1.5;
        b[2] = x * y > 1.5;
        b[3] = x * y >= 1.5;
        b[4] = x * y == 1.5;
        b[5] = x * y != 1.5;
        b[6] = 1.5 < x * y;
        b[7] = 1.5 <= x * y;
        b[8] = 1.5 > x * y;
        b[9] = 1.5 >= x * y;
        b[10] = 1.5 == x * y;
        b[11] = 1.5 != x * y;
        return bits(b);
    }

    // The same with all relations in locals, so that many values and
    // results are live at once.
    static int tableLocals(double x, double y) {
        double p = x * y, q = y * x, s = x + y;
        boolean a0 = p < 1.5, a1 = p <= 1.5, a2 = p > 1.5, a3 = p >= 1.5, a4 = p == 1.5, a5 = p != 1.5;
        boolean c0 = 1.5 < q, c1 = 1.5 <= q, c2 = 1.5 > q, c3 = 1.5 >= q, c4 = 1.5 == q, c5 = 1.5 != q;
        boolean e0 = s < x * y, e1 = x * y < s;
        return (a0 ? 1 : 0) | (a1 ? 2 : 0) | (a2 ? 4 : 0) | (a3 ? 8 : 0) | (a4 ? 16 : 0) | (a5 ? 32 : 0)
            | (c0 ? 64 : 0) | (c1 ? 128 : 0) | (c2 ? 256 : 0) | (c3 ? 512 : 0) | (c4 ? 1024 : 0)
            | (c5 ? 2048 : 0) | (e0 ? 4096 : 0) | (e1 ? 8192 : 0);
    }

    static int tableF(float x, float y) {
        boolean lt = x * y < 1.5f, le = x * y <= 1.5f, gt = x * y > 1.5f, ge = x * y >= 1.5f;
        boolean rlt = 1.5f < x * y, rle = 1.5f <= x * y, rgt = 1.5f > x * y, rge = 1.5f >= x * y;
        return (lt ? 1 : 0) | (le ? 2 : 0) | (gt ? 4 : 0) | (ge ? 8 : 0)
            | (rlt ? 16 : 0) | (rle ? 32 : 0) | (rgt ? 64 : 0) | (rge ? 128 : 0);
    }

    // (int) x then (long) x of one value.
    static long intThenLong(double x) {
        int i = (int) x;
        long l = (long) x;
        return l * 31 + i;
    }

    static long intThenLongProduct(double x, double y) {
        double p = x * y;
        int i = (int) p;
        long l = (long) p;
        return l ^ ((long) i << 7);
    }

    static long floatIntThenLong(float x) {
        int i = (int) x;
        long l = (long) x;
        return l * 31 + i;
    }

    public static void main(String[] args) {
        for (int round = 0; round < 3; round++) {
            StringBuilder sb = new StringBuilder();
            for (double x : DV) {
                sb.append(x).append(':');
                for (double y : DV) {
                    sb.append(' ').append(table(x, y)).append('/').append(tableLocals(x, y))
                      .append('/').append(tableF((float) x, (float) y));
                }
                sb.append(" | ").append(intThenLong(x)).append(' ').append(intThenLongProduct(x, 1.5))
                  .append(' ').append(floatIntThenLong((float) x)).append('\n');
            }
            if (round == 2) System.out.print(sb);
        }
    }
}
