// Double products and quotients whose exact result lies in or near the
// subnormal range (around Double.MIN_VALUE and Double.MIN_NORMAL) must be
// rounded once, to the IEEE double; the x87 computes them in a wider
// exponent range and would round them there first, then again when the
// value is stored.  The same in called and inlined helpers, in
// loops over arrays, in chains whose intermediate result is subnormal, with
// a constant operand and a division by a power of two (which becomes a
// product); float products and quotients near Float.MIN_VALUE too.  The
// table runs many rounds, so that at the default threshold the methods
// compile and the loops continue compiled; every round must give what the
// first gave.
public strictfp class StrictSubnormal {
    static double mul(double a, double b) { return a * b; }
    static double div(double a, double b) { return a / b; }
    static float fmul(float a, float b) { return a * b; }
    static float fdiv(float a, float b) { return a / b; }

    static long seed = 12345;
    static long next() {
        seed = seed * 6364136223846793005L + 1442695040888963407L;
        return seed;
    }
    static double d(long bits) { return Double.longBitsToDouble(bits); }
    static long bits(double x) { return Double.doubleToLongBits(x); }

    static final int N = 400;
    static final double[] A = new double[N], B = new double[N], C = new double[N], E = new double[N];
    static final float[] FA = new float[N], FB = new float[N], FE = new float[N];

    // Operands whose products and quotients land around the subnormal range:
    // random significands and signs, exponents picked so that a * b and c / e
    // fall between 2^-1080 and 2^-1019, float products and quotients between
    // 2^-155 and 2^-140; the first rows are fixed edge cases.
    static void fill() {
        double[][] fixed = {
            {Double.MIN_NORMAL, 0.5}, {Double.MIN_NORMAL, 0.9999999999999999}, {Double.MIN_VALUE, 0.5},
            {Double.MIN_VALUE, 1.5}, {Double.MIN_VALUE, 2.5}, {Double.MIN_NORMAL, 1.0000000000000002},
            {d(0x1edcbbefa593cd96L), d(0x2116410386b69daeL)}, {-Double.MIN_NORMAL, 0.75}, {3 * Double.MIN_VALUE, 0.5},
            {Double.MIN_NORMAL, -0.5000000000000001}, {0x1p-537, 0x1p-537}, {1.5 * 0x1p-537, 0x1.8p-537}};
        for (int i = 0; i < N; i++) {
            long sa = next() < 0 ? 1L << 63 : 0, sb = next() < 0 ? 1L << 63 : 0;
            if (i < fixed.length) {
                A[i] = fixed[i][0];
                B[i] = fixed[i][1];
                C[i] = fixed[i][0];
                E[i] = 1 / fixed[i][1];
            } else {
                int ea = 60 + (int) ((next() >>> 33) % 941);       // a below 1 by 2^60 .. 2^1000
                int sum = 1019 + (int) ((next() >>> 33) % 62);     // a * b at 2^-1019 .. 2^-1080
                A[i] = d(sa | (long) (1023 - ea) << 52 | next() >>> 12);
                B[i] = d(sb | (long) (1023 - (sum - ea)) << 52 | next() >>> 12);
                C[i] = A[i] * B[i] * 0x1p40;
                E[i] = d((long) (1023 + 40) << 52 | next() >>> 12);
            }
            int fa = 30 + (int) ((next() >>> 33) % 91);            // 2^-30 .. 2^-120
            int fsum = 140 + (int) ((next() >>> 33) % 16);         // 2^-140 .. 2^-155
            FA[i] = Float.intBitsToFloat((int) (sa >>> 32) | 127 - fa << 23 | (int) (next() >>> 41));
            FB[i] = Float.intBitsToFloat((int) (sb >>> 32) | 127 - (fsum - fa) << 23 | (int) (next() >>> 41));
            FE[i] = Float.intBitsToFloat(127 + fsum - fa << 23 | (int) (next() >>> 41));
        }
        FA[0] = Float.MIN_NORMAL;
        FB[0] = 0.5f;
        FE[0] = 3.0f;
        FA[1] = Float.MIN_VALUE;
        FB[1] = 1.5f;
        FE[1] = 0.6666667f;
    }

    // One round: every form's results into r.
    static int round(long[] r) {
        int n = 0;
        double[] prod = new double[N], quot = new double[N];
        for (int i = 0; i < N; i++) {
            prod[i] = A[i] * B[i];
            quot[i] = C[i] / E[i];
        }
        for (int i = 0; i < N; i++) {
            double a = A[i], b = B[i], c = C[i], e = E[i];
            r[n++] = bits(mul(a, b)) ^ bits(prod[i]) ^ bits(Loose.mul(a, b));
            r[n++] = bits(div(c, e)) ^ bits(quot[i]) ^ bits(Loose.div(c, e));
            r[n++] = bits(a * b);
            r[n++] = bits(c / e);
            // A subnormal intermediate, then a product back into the normal
            // range; x / 2^40 (a product by 2^-40 once compiled); a constant factor.
            r[n++] = bits(a * b * 0x1p60) ^ bits(Loose.chain(a, b)) * 3;
            r[n++] = bits(c / 0x1p40) ^ bits(Loose.third(c)) * 5;
            r[n++] = Float.floatToIntBits(FA[i] * FB[i]) ^ (long) Float.floatToIntBits(fmul(FA[i], FB[i])) << 32;
            r[n++] = Float.floatToIntBits(FA[i] / FE[i]) ^ (long) Float.floatToIntBits(fdiv(FA[i], FE[i])) << 32;
        }
        return n;
    }

    public static void main(String[] args) {
        fill();
        long[] first = new long[8 * N], now = new long[8 * N];
        int n = 0;
        for (int r = 0; r < 30; r++) {
            n = round(now);
            if (r == 0) {
                System.arraycopy(now, 0, first, 0, n);
                continue;
            }
            for (int i = 0; i < n; i++) {
                if (now[i] != first[i]) {
                    System.out.println("round " + r + " row " + i / 8 + " form " + i % 8 + ": "
                        + Long.toHexString(now[i]) + ", first " + Long.toHexString(first[i]));
                    break;
                }
            }
        }
        for (int i = 0; i < 24; i++) {
            StringBuilder sb = new StringBuilder(Long.toHexString(bits(A[i]))).append(' ').append(Long.toHexString(bits(B[i])));
            for (int k = 2; k < 8; k++)
                sb.append(' ').append(Long.toHexString(first[i * 8 + k]));
            System.out.println(sb);
        }
        long h = 0;
        int subnormal = 0;
        for (int i = 0; i < n; i++)
            h = h * 1000003 + first[i];
        int fsub = 0;
        for (int i = 0; i < N; i++) {
            if (Math.abs(A[i] * B[i]) < Double.MIN_NORMAL)
                subnormal++;
            if (Math.abs(FA[i] * FB[i]) < Float.MIN_NORMAL)
                fsub++;
        }
        System.out.println("rows " + N + " subnormal products " + subnormal + " float " + fsub + " hash " + Long.toHexString(h));
    }
}

// Called and inlined helpers of another class, strictfp too: outside
// FP-strict code a subnormal result may be rounded twice (to 53 bits in the
// x87's wider exponent, then to the double when stored), which Java allows.
strictfp class Loose {
    static double mul(double a, double b) { return a * b; }
    static double div(double a, double b) { return a / b; }
    static double chain(double a, double b) { return a * b * 0x1p60; }
    static double third(double c) { return c / 0x1p40; }
}
