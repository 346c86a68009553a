// Double and float products, quotients, sums and differences that overflow
// their range in FP-strict code are infinite at once, also when the result
// is used without being stored: divided again, compared, converted to int
// or long, passed as an argument, narrowed to float.  The x87 keeps such a
// value finite in its wider exponent range until it is stored.  The strict
// helpers of S are called (not inlined, a try range around the call) and
// inlined into this class's methods, which are not strict (a strict method
// inlined into a non-strict one keeps its own rules, and one with float or
// double parameters stays a call, whose arguments arrive rounded), and run in loops
// that continue compiled by the transfer: S.sweep, strict itself, and
// sweep here, whose body inlines them.  Only strict code computes near the
// limits, but for the arguments of addSub and subAdd.
public class StrictOverflow {
    static strictfp class S {
        static double mulDiv(double a, double b, double c) { return (a * b) / c; }
        static double addSub(double a, double b) { return (a + b) - b; }
        static double subAdd(double a, double b) { return (a - b) + b; }
        static double divMul(double a, double b, double c) { return (a / b) * c; }
        static boolean finite(double a, double b) { return a * b < Double.POSITIVE_INFINITY; }
        static int toInt(double a, double b, double c) { return (int) ((a * b) / c); }
        static long toLong(double a, double b, double c) { return (long) ((a + a * b) / c); }
        static double id(double x) { return x; }
        static double arg(double a, double b, double c) { return id(a * b) / c; }
        static float toFloat(double a, double b, double c) { return (float) ((a * b) / c); }
        // Without float or double parameters: inlined into code that is not strict.
        static double mulDivAt(int i) { return (A[i] * B[i]) / C[i]; }
        static double addSubAt(int i) { return (A[i] + A[i] * (B[i] - 1)) - A[i] * (B[i] - 1); }
        static long toLongAt(int i) { return (long) ((A[i] + A[i] * B[i]) / C[i]); }
        static int toIntAt(int i) { return (int) ((A[i] * B[i]) / C[i]); }
        static float toFloatAt(int i) { return (float) ((A[i] * B[i]) / C[i]); }
        static float fMulDiv(float a, float b, float c) { return (a * b) / c; }
        static int fToInt(float a, float b, float c) { return (int) ((a * b) / c); }

        // Every form of one row, strict from end to end.
        static String row(double a, double b, double c) {
            return mulDiv(a, b, c) + " " + addSub(a, a * (b - 1)) + " " + subAdd(-a, a * (b - 1)) + " "
                + divMul(a, 1 / b, c) + " " + finite(a, b) + " " + toInt(a, b, c) + " " + toLong(a, b, c) + " "
                + arg(a, b, c) + " " + toFloat(a, b, c) + " " + fMulDiv((float) (a / MAXD * MAXF), (float) b, (float) c)
                + " " + fToInt((float) (a / MAXD * MAXF), (float) b, (float) c);
        }

        // A checksum of the forms over the table, many times: the loop
        // continues compiled at the default threshold.
        static long sweep(int rounds) {
            long h = 0;
            for (int r = 0; r < rounds; r++) {
                for (int i = 0; i < A.length; i++) {
                    double a = A[i], b = B[i], c = C[i];
                    h = h * 31 + Double.doubleToLongBits((a * b) / c);
                    h = h * 31 + Double.doubleToLongBits((a + a * (b - 1)) - a * (b - 1));
                    h = h * 31 + (long) ((a * b) / c);
                    h = h * 31 + (int) ((a - -a * (b - 1)) / c);
                    h = h * 31 + (a * b > MAXD ? 1 : 0);
                }
            }
            return h;
        }
    }

    static final double MAXD = Double.MAX_VALUE;
    static final float MAXF = Float.MAX_VALUE;
    // Rows around the limit: a times b overflows (or just does not), c
    // brings an extended-range result back into the double range.
    static final double[] A = {MAXD, MAXD, MAXD / 2, MAXD, -MAXD, MAXD, 1e300, MAXD, 0x1.fffffffffffffp1022,
        0x1p1023, MAXD * 0.75, 1e308, 0x1p1000};
    static final double[] B = {2, 1.0000000000000002, 2, 1.5, 2, 0.5, 1e10, 1, 2, 2, 1.5, 10, 0x1p24};
    static final double[] C = {4, 2, 2, 1e300, 1e290, 0.25, 1e20, 1, 2, 4, 2, 1e10, 0x1p30};

    // The strict helpers without float or double parameters inlined here,
    // and those with them called from here (a strict method is not inlined
    // into one that is not when its arguments could hold wider values: the
    // product passed to addSub overflows outside strict code).  No constant
    // at the limits in this method: such a constant makes the compiler
    // round every double of the method.
    static String inlined(int i) {
        double a = S.id(A[i]), b = B[i];
        return S.mulDivAt(i) + " " + S.addSubAt(i) + " " + S.toLongAt(i) + " " + S.toIntAt(i) + " " + S.toFloatAt(i)
            + " " + S.addSub(a, a * (b - 1)) + " " + S.subAdd(-a, a * (b - 1));
    }

    // The helpers not inlined: each call in a try range.
    static String called(double a, double b, double c) {
        try {
            return S.row(a, b, c);
        } catch (RuntimeException e) {
            return "unexpected " + e;
        }
    }

    // A loop here whose body inlines the strict helpers.
    static long sweep(int rounds) {
        long h = 0;
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < A.length; i++) {
                h = h * 31 + Double.doubleToLongBits(S.mulDivAt(i));
                h = h * 31 + S.toLongAt(i);
                h = h * 31 + S.toIntAt(i);
                h = h * 31 + Double.doubleToLongBits(S.addSubAt(i));
                h = h * 31 + Double.doubleToLongBits(S.addSub(A[i], S.id(A[i]) * (B[i] - 1)));
            }
        }
        return h;
    }

    public static void main(String[] args) {
        for (int round = 1; round <= 3; round++) {
            for (int i = 0; i < A.length; i++) {
                System.out.println(round + " row " + i + " called:  " + called(A[i], B[i], C[i]));
                System.out.println(round + " row " + i + " inlined: " + inlined(i));
            }
        }
        for (int round = 1; round <= 2; round++)
            System.out.println("sweep " + round + ": " + S.sweep(2000) + " " + sweep(2000));
    }
}
