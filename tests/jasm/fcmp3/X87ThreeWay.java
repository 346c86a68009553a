// The three-way compares fcmpl, fcmpg, dcmpl and dcmpg as values (their
// calls of Cmp3 become the instructions), on the edge values: NaN on either
// side, signed zeros, infinities, equal values, the extremes.  Operands are
// arguments, locals held in x87 registers across a loop (the second read
// where it is, or the first, which exchanges the two), constants, fields,
// expression results and one value compared with itself.  Each answer is a
// base-3 digit (answer + 1).
public class X87ThreeWay {
    static final float[] FV = {Float.NaN, -0.0f, 0.0f, 1.0f, -1.0f, 2.5f, Float.MIN_VALUE, -Float.MIN_VALUE,
        Float.MAX_VALUE, -Float.MAX_VALUE, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, 1.0000001f};
    static final double[] DV = {Double.NaN, -0.0, 0.0, 1.0, -1.0, 2.5, Double.MIN_VALUE, -Double.MIN_VALUE,
        Double.MAX_VALUE, -Double.MAX_VALUE, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY,
        1.0000000000000002, (double) Float.MAX_VALUE};

    static float sf;
    double fd;

    // ---- arguments ----
    static int argsF(float a, float b) {
        return (Cmp3.fcmpl(a, b) + 1) * 27 + (Cmp3.fcmpg(a, b) + 1) * 9 + (Cmp3.fcmpl(b, a) + 1) * 3
            + Cmp3.fcmpg(b, a) + 1;
    }

    static int argsD(double a, double b) {
        return (Cmp3.dcmpl(a, b) + 1) * 27 + (Cmp3.dcmpg(a, b) + 1) * 9 + (Cmp3.dcmpl(b, a) + 1) * 3
            + Cmp3.dcmpg(b, a) + 1;
    }

    // ---- x held in a register across the loop, y an element local ----
    static void loopF(float x, float[] v, int[] out) {
        for (int i = 0; i < v.length; i++) {
            float y = v[i];
            out[i] = (Cmp3.fcmpl(y, x) + 1) * 27 + (Cmp3.fcmpg(y, x) + 1) * 9 + (Cmp3.fcmpl(x, y) + 1) * 3
                + Cmp3.fcmpg(x, y) + 1;
        }
    }

    static void loopD(double x, double[] v, int[] out) {
        for (int i = 0; i < v.length; i++) {
            double y = v[i];
            out[i] = (Cmp3.dcmpl(y, x) + 1) * 27 + (Cmp3.dcmpg(y, x) + 1) * 9 + (Cmp3.dcmpl(x, y) + 1) * 3
                + Cmp3.dcmpg(x, y) + 1;
        }
    }

    // ---- two locals held in registers, both living on past the compares ----
    static int heldF(float[] v, int i, int j) {
        float x = v[i], y = v[j];
        int h = 0;
        for (int k = 0; k < 3; k++) {
            h = h * 81 + (Cmp3.fcmpl(x, y) + 1) * 27 + (Cmp3.fcmpg(x, y) + 1) * 9 + (Cmp3.fcmpl(y, x) + 1) * 3
                + Cmp3.fcmpg(y, x) + 1;
            x = x + 0.0f;
            y = y + 0.0f;
        }
        return h % 6561 + (int) (x - x) + (int) (y - y);
    }

    static int heldD(double[] v, int i, int j) {
        double x = v[i], y = v[j];
        int h = 0;
        for (int k = 0; k < 3; k++) {
            h = h * 81 + (Cmp3.dcmpl(x, y) + 1) * 27 + (Cmp3.dcmpg(x, y) + 1) * 9 + (Cmp3.dcmpl(y, x) + 1) * 3
                + Cmp3.dcmpg(y, x) + 1;
            x = x * 1.0;
            y = y * 1.0;
        }
        return h % 6561 + (int) (x - x) + (int) (y - y);
    }

    // ---- constants, the field, an expression, the value with itself ----
    static int constF(float a) {
        int h = Cmp3.fcmpl(a, 0.0f) + 1;
        h = h * 3 + Cmp3.fcmpg(1.0f, a) + 1;
        h = h * 3 + Cmp3.fcmpl(2.5f, a) + 1;
        h = h * 3 + Cmp3.fcmpg(a, -0.0f) + 1;
        h = h * 3 + Cmp3.fcmpl(a, Float.NaN) + 1;
        h = h * 3 + Cmp3.fcmpg(Float.POSITIVE_INFINITY, a) + 1;
        h = h * 3 + Cmp3.fcmpl(a, a) + 1;
        h = h * 3 + Cmp3.fcmpg(a, a) + 1;
        h = h * 3 + Cmp3.fcmpl(sf, a) + 1;
        h = h * 3 + Cmp3.fcmpg(a, sf) + 1;
        h = h * 3 + Cmp3.fcmpl(a * 2.0f, a + a) + 1;
        h = h * 3 + Cmp3.fcmpg(a - 1.0f, a * a) + 1;
        return h;
    }

    int constD(double a) {
        int h = Cmp3.dcmpl(a, 0.0) + 1;
        h = h * 3 + Cmp3.dcmpg(1.0, a) + 1;
        h = h * 3 + Cmp3.dcmpl(2.5, a) + 1;
        h = h * 3 + Cmp3.dcmpg(a, -0.0) + 1;
        h = h * 3 + Cmp3.dcmpl(a, Double.NaN) + 1;
        h = h * 3 + Cmp3.dcmpg(Double.NEGATIVE_INFINITY, a) + 1;
        h = h * 3 + Cmp3.dcmpl(a, a) + 1;
        h = h * 3 + Cmp3.dcmpg(a, a) + 1;
        h = h * 3 + Cmp3.dcmpl(fd, a) + 1;
        h = h * 3 + Cmp3.dcmpg(a, fd) + 1;
        h = h * 3 + Cmp3.dcmpl(a * 2.0, a + a) + 1;
        h = h * 3 + Cmp3.dcmpg(a - 1.0, a * a) + 1;
        return h;
    }

    // ---- a loop summing compares of held values: the loop-carried x and the
    // invariant limit stay in registers ----
    static int sumD(double start, double step, double limit) {
        int s = 0;
        double x = start;
        for (int k = 0; k < 8; k++) {
            s = s * 3 + Cmp3.dcmpg(x, limit) + 1;
            x += step;
        }
        return s;
    }

    static String digits(int v, int n) {
        char[] c = new char[n];
        for (int k = n - 1; k >= 0; k--) {
            c[k] = (char) ('0' + v % 3);
            v /= 3;
        }
        return new String(c);
    }

    // Every method above called past the default compile threshold, so that
    // the table below runs compiled in that mode too.
    static int warm(X87ThreeWay o, int[] out) {
        int s = 0;
        for (int k = 0; k < 2100; k++) {
            int i = k % FV.length, j = k / FV.length % FV.length;
            int m = k % DV.length, n = k / DV.length % DV.length;
            loopF(FV[i], FV, out);
            s = s * 31 + argsF(FV[i], FV[j]) + heldF(FV, i, j) + constF(FV[i]) + out[j];
            loopD(DV[m], DV, out);
            s = s * 31 + argsD(DV[m], DV[n]) + heldD(DV, m, n) + o.constD(DV[m]) + out[n];
            s += sumD(DV[m], DV[n], 1.0);
        }
        return s;
    }

    public static void main(String[] args) {
        X87ThreeWay o = new X87ThreeWay();
        int[] out = new int[DV.length];
        sf = 1.0f;
        System.out.println("warm " + warm(o, out));
        for (int rep = 0; rep < 2; rep++) {
            sf = rep == 0 ? 1.0f : Float.NaN;
            o.fd = rep == 0 ? -0.0 : Double.POSITIVE_INFINITY;
            for (int i = 0; i < FV.length; i++) {
                StringBuilder a = new StringBuilder("F ").append(FV[i]).append(':');
                loopF(FV[i], FV, out);
                for (int j = 0; j < FV.length; j++) {
                    a.append(' ').append(digits(argsF(FV[i], FV[j]), 4));
                    if (out[j] != argsF(FV[j], FV[i]))
                        a.append("!loop").append(digits(out[j], 4));
                    if (heldF(FV, i, j) % 81 != argsF(FV[i], FV[j]))
                        a.append("!held").append(digits(heldF(FV, i, j), 8));
                }
                a.append(" c ").append(digits(constF(FV[i]), 12));
                System.out.println(a);
            }
            for (int i = 0; i < DV.length; i++) {
                StringBuilder a = new StringBuilder("D ").append(DV[i]).append(':');
                loopD(DV[i], DV, out);
                for (int j = 0; j < DV.length; j++) {
                    a.append(' ').append(digits(argsD(DV[i], DV[j]), 4));
                    if (out[j] != argsD(DV[j], DV[i]))
                        a.append("!loop").append(digits(out[j], 4));
                    if (heldD(DV, i, j) % 81 != argsD(DV[i], DV[j]))
                        a.append("!held").append(digits(heldD(DV, i, j), 8));
                }
                a.append(" c ").append(digits(o.constD(DV[i]), 12));
                System.out.println(a);
            }
        }
        System.out.println("sum " + digits(sumD(-2.0, 0.75, 1.0), 8) + " " + digits(sumD(0.0, Double.NaN, 1.0), 8)
            + " " + digits(sumD(Double.NEGATIVE_INFINITY, 1.0, Double.POSITIVE_INFINITY), 8));
    }
}
