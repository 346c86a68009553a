// Floating compares feeding branches and boolean values, on the edge values
// of float and double (NaN on either side, signed zeros, infinities,
// subnormals, MIN_VALUE, MAX_VALUE), with the operands taken from
// arguments, locals kept in x87 registers across a loop, fields, array
// elements, constants (0.0 and 1.0, 2.0, others) and expression results.
// Each result is a mask of the six relations < <= > >= == !=.
public class X87CompareEdges {
    static final float[] FV = {Float.NaN, -0.0f, 0.0f, 1.0f, -1.0f, 2.0f, 3.5f, Float.MIN_VALUE,
        -Float.MIN_VALUE, 1.0e-40f, Float.MAX_VALUE, -Float.MAX_VALUE, Float.POSITIVE_INFINITY,
        Float.NEGATIVE_INFINITY, Float.MIN_NORMAL};
    static final double[] DV = {Double.NaN, -0.0, 0.0, 1.0, -1.0, 2.0, 3.5, Double.MIN_VALUE,
        -Double.MIN_VALUE, 1.0e-310, Double.MAX_VALUE, -Double.MAX_VALUE, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, Double.MIN_NORMAL, (double) Float.MAX_VALUE, 1.0000000000000002};

    float ff;
    double fd;
    static float sf;
    static double sd;

    // ---- float: if-statements on arguments ----
    static int ifF(float a, float b) {
        int r = 0;
        if (a < b) r |= 1;
        if (a <= b) r |= 2;
        if (a > b) r |= 4;
        if (a >= b) r |= 8;
        if (a == b) r |= 16;
        if (a != b) r |= 32;
        return r;
    }

    static int boolF(float a, float b) {
        boolean lt = a < b, le = a <= b, gt = a > b, ge = a >= b, eq = a == b, ne = a != b;
        return (lt ? 1 : 0) | (le ? 2 : 0) | (gt ? 4 : 0) | (ge ? 8 : 0) | (eq ? 16 : 0) | (ne ? 32 : 0);
    }

    // The second operand is an instance field, then a static one.
    int fieldF(float a) {
        int r = 0;
        if (a < ff) r |= 1;
        if (a <= ff) r |= 2;
        if (ff < a) r |= 4;
        if (ff <= a) r |= 8;
        if (a == sf) r |= 16;
        if (sf != a) r |= 32;
        return r;
    }

    // Array elements on either side.
    static int arrayF(float[] v, int i, int j) {
        int r = 0;
        if (v[i] < v[j]) r |= 1;
        if (v[i] <= v[j]) r |= 2;
        if (v[i] > v[j]) r |= 4;
        if (v[i] >= v[j]) r |= 8;
        if (v[i] == v[j]) r |= 16;
        if (v[i] != v[j]) r |= 32;
        return r;
    }

    static int arrayLocalF(float a, float[] v, int j) {
        boolean lt = a < v[j], ge = v[j] >= a, eq = v[j] == a, ne = a != v[j];
        return (lt ? 1 : 0) | (ge ? 2 : 0) | (eq ? 4 : 0) | (ne ? 8 : 0);
    }

    // Constants: 0.0 and 1.0 (FLDZ, FLD1), 2.0, and constants from the pool.
    static int constF(float a) {
        int r = 0;
        if (a < 0.0f) r |= 1;
        if (a <= 1.0f) r |= 2;
        if (a > 2.0f) r |= 4;
        if (0.0f >= a) r |= 8;
        if (a == 0.0f) r |= 16;
        if (a != 1.0f) r |= 32;
        if (a < 3.5f) r |= 64;
        if (a >= Float.MAX_VALUE) r |= 128;
        if (a == Float.NaN) r |= 256;
        if (a != Float.NaN) r |= 512;
        if (a > -Float.MIN_VALUE) r |= 1024;
        if (Float.POSITIVE_INFINITY <= a) r |= 2048;
        return r;
    }

    static int selfF(float a) {
        int r = 0;
        if (a == a) r |= 1;
        if (a != a) r |= 2;
        if (a < a) r |= 4;
        if (a >= a) r |= 8;
        return r;
    }

    // Expression results (operand-stack values) against locals and each other.
    static int exprF(float a, float b) {
        int r = 0;
        if (a * 1.0f < b) r |= 1;
        if (a - 0.0f > b) r |= 2;
        if (b == a + 0.0f) r |= 4;
        if (a * 1.0f != b * 1.0f) r |= 8;
        if (a + 0.0f <= b - 0.0f) r |= 16;
        if (-a >= -b) r |= 32;
        return r;
    }

    // Locals held in x87 registers over a loop: every compare reads cached
    // values; the counts say how often each relation held.
    static int loopF(float[] v) {
        int lt = 0, le = 0, eq = 0, ne = 0, gt = 0, ge = 0, zero = 0, notone = 0, same = 0;
        for (int i = 0; i < v.length; i++) {
            float a = v[i];
            for (int j = 0; j < v.length; j++) {
                float b = v[j];
                if (a < b) lt++;
                if (a <= b) le++;
                if (a == b) eq++;
                if (a != b) ne++;
                if (b > a) gt++;
                if (b >= a) ge++;
                float c = a + b;
                if (c == 0.0f) zero++;
                if (c != 1.0f) notone++;
                if (c == a) same++;
            }
        }
        return lt * 100000 + le * 10000 + eq * 1000 + ne * 100 + gt * 10 + ge + zero * 1000000
            + notone * 10000000 + same * 100000000;
    }

    // ---- double: the same shapes ----
    static int ifD(double a, double b) {
        int r = 0;
        if (a < b) r |= 1;
        if (a <= b) r |= 2;
        if (a > b) r |= 4;
        if (a >= b) r |= 8;
        if (a == b) r |= 16;
        if (a != b) r |= 32;
        return r;
    }

    static int boolD(double a, double b) {
        boolean lt = a < b, le = a <= b, gt = a > b, ge = a >= b, eq = a == b, ne = a != b;
        return (lt ? 1 : 0) | (le ? 2 : 0) | (gt ? 4 : 0) | (ge ? 8 : 0) | (eq ? 16 : 0) | (ne ? 32 : 0);
    }

    int fieldD(double a) {
        int r = 0;
        if (a < fd) r |= 1;
        if (a <= fd) r |= 2;
        if (fd < a) r |= 4;
        if (fd <= a) r |= 8;
        if (a == sd) r |= 16;
        if (sd != a) r |= 32;
        return r;
    }

    static int arrayD(double[] v, int i, int j) {
        int r = 0;
        if (v[i] < v[j]) r |= 1;
        if (v[i] <= v[j]) r |= 2;
        if (v[i] > v[j]) r |= 4;
        if (v[i] >= v[j]) r |= 8;
        if (v[i] == v[j]) r |= 16;
        if (v[i] != v[j]) r |= 32;
        return r;
    }

    static int arrayLocalD(double a, double[] v, int j) {
        boolean lt = a < v[j], ge = v[j] >= a, eq = v[j] == a, ne = a != v[j];
        return (lt ? 1 : 0) | (ge ? 2 : 0) | (eq ? 4 : 0) | (ne ? 8 : 0);
    }

    static int constD(double a) {
        int r = 0;
        if (a < 0.0) r |= 1;
        if (a <= 1.0) r |= 2;
        if (a > 2.0) r |= 4;
        if (0.0 >= a) r |= 8;
        if (a == 0.0) r |= 16;
        if (a != 1.0) r |= 32;
        if (a < 3.5) r |= 64;
        if (a >= Double.MAX_VALUE) r |= 128;
        if (a == Double.NaN) r |= 256;
        if (a != Double.NaN) r |= 512;
        if (a > -Double.MIN_VALUE) r |= 1024;
        if (Double.POSITIVE_INFINITY <= a) r |= 2048;
        if (a == 1.0000000000000002) r |= 4096;
        if (a < 3.4028234663852886E38) r |= 8192;
        return r;
    }

    static int selfD(double a) {
        int r = 0;
        if (a == a) r |= 1;
        if (a != a) r |= 2;
        if (a < a) r |= 4;
        if (a >= a) r |= 8;
        return r;
    }

    static int exprD(double a, double b) {
        int r = 0;
        if (a * 1.0 < b) r |= 1;
        if (a - 0.0 > b) r |= 2;
        if (b == a + 0.0) r |= 4;
        if (a * 1.0 != b * 1.0) r |= 8;
        if (a + 0.0 <= b - 0.0) r |= 16;
        if (-a >= -b) r |= 32;
        return r;
    }

    static int loopD(double[] v) {
        int lt = 0, le = 0, eq = 0, ne = 0, gt = 0, ge = 0, zero = 0, notone = 0, same = 0;
        for (int i = 0; i < v.length; i++) {
            double a = v[i];
            for (int j = 0; j < v.length; j++) {
                double b = v[j];
                if (a < b) lt++;
                if (a <= b) le++;
                if (a == b) eq++;
                if (a != b) ne++;
                if (b > a) gt++;
                if (b >= a) ge++;
                double c = a + b;
                if (c == 0.0) zero++;
                if (c != 1.0) notone++;
                if (c == a) same++;
            }
        }
        return lt * 100000 + le * 10000 + eq * 1000 + ne * 100 + gt * 10 + ge + zero * 1000000
            + notone * 10000000 + same * 100000000;
    }

    static String row(int[] masks) {
        StringBuilder sb = new StringBuilder();
        for (int m : masks) {
            sb.append(' ').append(Integer.toHexString(m));
        }
        return sb.toString();
    }

    public static void main(String[] args) {
        X87CompareEdges o = new X87CompareEdges();
        int n = FV.length;
        for (int i = 0; i < n; i++) {
            float a = FV[i];
            int[] m1 = new int[n], m2 = new int[n], m3 = new int[n], m4 = new int[n], m5 = new int[n], m6 = new int[n];
            for (int j = 0; j < n; j++) {
                float b = FV[j];
                o.ff = b;
                sf = b;
                m1[j] = ifF(a, b);
                m2[j] = boolF(a, b);
                m3[j] = o.fieldF(a);
                m4[j] = arrayF(FV, i, j);
                m5[j] = arrayLocalF(a, FV, j);
                m6[j] = exprF(a, b);
            }
            System.out.println("F" + i + " if" + row(m1));
            System.out.println("F" + i + " bool" + row(m2));
            System.out.println("F" + i + " field" + row(m3));
            System.out.println("F" + i + " array" + row(m4));
            System.out.println("F" + i + " arrloc" + row(m5));
            System.out.println("F" + i + " expr" + row(m6));
            System.out.println("F" + i + " const " + Integer.toHexString(constF(a)) + " self " + selfF(a));
        }
        System.out.println("F loop " + loopF(FV));
        n = DV.length;
        for (int i = 0; i < n; i++) {
            double a = DV[i];
            int[] m1 = new int[n], m2 = new int[n], m3 = new int[n], m4 = new int[n], m5 = new int[n], m6 = new int[n];
            for (int j = 0; j < n; j++) {
                double b = DV[j];
                o.fd = b;
                sd = b;
                m1[j] = ifD(a, b);
                m2[j] = boolD(a, b);
                m3[j] = o.fieldD(a);
                m4[j] = arrayD(DV, i, j);
                m5[j] = arrayLocalD(a, DV, j);
                m6[j] = exprD(a, b);
            }
            System.out.println("D" + i + " if" + row(m1));
            System.out.println("D" + i + " bool" + row(m2));
            System.out.println("D" + i + " field" + row(m3));
            System.out.println("D" + i + " array" + row(m4));
            System.out.println("D" + i + " arrloc" + row(m5));
            System.out.println("D" + i + " expr" + row(m6));
            System.out.println("D" + i + " const " + Integer.toHexString(constD(a)) + " self " + selfD(a));
        }
        System.out.println("D loop " + loopD(DV));
    }
}
