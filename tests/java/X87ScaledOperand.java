// Double products and quotients whose first operand is a local updated by
// the operation (y = x * y, y = y / x, y = x / y) or a constant, over edge
// values: results that are subnormal, overflow, underflow to zero, signed
// zeros, infinities and NaN.  Each result is printed as its bits.
public class X87ScaledOperand {
    static final double[] V = {
        0.0, -0.0, 1.0, -1.0, 3.0, 0.1, 1e-300, -1e-300, 1e300, Double.MIN_VALUE, -Double.MIN_VALUE,
        Double.MIN_NORMAL, 2.2250738585072004E-308, Double.MAX_VALUE, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, Double.NaN, 1.5e-160, 0.7e-162, 4.9e-320, 1.0000000000000002,
    };

    static long mixTimes(double x, double y, int n) {
        long h = 0;
        for (int i = 0; i < n; i++) {
            y = x * y;
            h = h * 31 + Double.doubleToRawLongBits(y);
            y = y / x;
            h = h * 31 + Double.doubleToRawLongBits(y);
            y = x / y;
            h = h * 31 + Double.doubleToRawLongBits(y);
        }
        return h;
    }

    static double constOver(double x) { return 3.0 / x; }
    static double constTimes(double x) { return 1.0e-160 * x; }

    public static void main(String[] args) {
        for (double x : V) {
            StringBuilder line = new StringBuilder();
            for (double y : V)
                line.append(Long.toHexString(mixTimes(x, y, 2) ^ (mixTimes(x, y, 2) >>> 17))).append(' ');
            System.out.println(line);
            System.out.println(Long.toHexString(Double.doubleToRawLongBits(constOver(x))) + " "
                               + Long.toHexString(Double.doubleToRawLongBits(constTimes(x))));
        }
        // Single products and quotients that round into the subnormal range.
        double a = 1.5e-160, b = 0.7e-162, c = 3.0000000000000004;
        b = a * b;
        System.out.println(Double.doubleToRawLongBits(b));
        b = b / c;
        System.out.println(Double.doubleToRawLongBits(b));
        b = c / b;
        System.out.println(Double.doubleToRawLongBits(b));
    }
}
