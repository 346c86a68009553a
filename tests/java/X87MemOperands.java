// x87 operators whose second operand is read from memory or is a small
// constant: locals in their frame slots, fields, array elements, constants
// of the constant table, x * 1, x / 1 and x * 2, over float and double edge
// values (signed zeros, subnormals, infinities, NaN, the extremes), in
// normal and strict methods (products and quotients that underflow must
// round once, as the interpreter does).  Also a float narrowed from a
// double and an int converted to float inside an expression, and a method
// keeping more doubles live than the x87 stack holds.
public class X87MemOperands {
    static final double[] D = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, Double.MIN_VALUE, -Double.MIN_VALUE,
        2.2250738585072014E-308, 4.9E-320, 1e-300, 1e300, Double.MAX_VALUE, -Double.MAX_VALUE,
        Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, Double.NaN, 0.1, 1.0000000000000002};
    static final float[] F = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, Float.MIN_VALUE, -Float.MIN_VALUE,
        1.17549435E-38f, 1e-40f, 1e-30f, 1e30f, Float.MAX_VALUE, -Float.MAX_VALUE,
        Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, Float.NaN, 0.1f, 16777217.0f};

    double fd;
    float ff;
    static double sd;
    static float sf;

    // Second operand: a local (an argument in its frame slot).
    static double addL(double a, double b) { return a + b; }
    static double subL(double a, double b) { return a - b; }
    static double mulL(double a, double b) { return a * b; }
    static double divL(double a, double b) { return a / b; }
    static strictfp double rsubL(double a, double b) { double t = a * 1.5; return b - t; }
    static strictfp double rdivL(double a, double b) { double t = a + 0.25; return b / t; }
    static float addLf(float a, float b) { return a + b; }
    static float mulLf(float a, float b) { return a * b; }
    static float divLf(float a, float b) { return a / b; }
    static float subLf(float a, float b) { return a - b; }

    static strictfp double mulS(double a, double b) { return a * b; }
    static strictfp double divS(double a, double b) { return a / b; }
    static strictfp float mulSf(float a, float b) { return a * b; }
    static strictfp float divSf(float a, float b) { return a / b; }

    // Second operand: a field, a static field, an array element.
    double mulF(double a) { return a * fd; }
    float divF(float a) { return a / ff; }
    static double subSt(double a) { return a - sd; }
    static float addSt(float a) { return a + sf; }
    static double mulA(double a, double[] x, int i) { return a * x[i]; }
    static float subA(float a, float[] x, int i) { return a - x[i]; }
    static strictfp double divA(double a, double[] x, int i) { return a / x[i]; }

    // Second operand: constants.
    static double mulC(double a) { return a * 3.25; }
    static double divC(double a) { return a / 0.1; }
    static float addCf(float a) { return a + 0.3f; }
    static double mul1(double a) { return a * 1.0; }
    static double div1(double a) { return a / 1.0; }
    static double mul2(double a) { return a * 2.0; }
    static float mul1f(float a) { return a * 1.0f; }
    static float mul2f(float a) { return a * 2.0f; }
    static strictfp double mul2S(double a) { return a * 2.0; }
    static float divCf(float a) { return a / 3.0f; }

    // A double narrowed and an int converted inside one expression.
    static float narrowMid(double a, float b) { return (float) a * b; }
    static float i2fMid(int i, float b) { return (float) i * b + i; }
    static double i2dMid(int i, double b) { return b / (double) i; }

    // Ten doubles live at once: more than the x87 stack holds (strict, so
    // that intermediates overflow and underflow as doubles).
    static strictfp double crowd(double a, double b) {
        double c0 = a * b, c1 = a + b, c2 = a - b, c3 = a / b, c4 = c0 * 3.0;
        double c5 = c1 * b, c6 = c2 * a, c7 = c3 + a, c8 = c4 - b, c9 = c5 * c6;
        return ((((c0 + c1) * (c2 - c3)) + ((c4 * c5) - (c6 / c7))) + c8) * 0.5 + c9 * 0.25;
    }

    // A loop reading its operands from arrays and a local each iteration.
    static double axpy(double[] x, double[] y, double s) {
        double sum = 0;
        for (int i = 0; i < x.length; i++) {
            y[i] = y[i] * s + x[i];
            sum += y[i];
        }
        return sum;
    }

    static String d(double v) { return Long.toHexString(Double.doubleToLongBits(v)); }
    static String f(float v) { return Integer.toHexString(Float.floatToIntBits(v)); }

    public static void main(String[] args) {
        X87MemOperands o = new X87MemOperands();
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < D.length; i++) {
            double a = D[i];
            sb.setLength(0);
            sb.append("d ").append(i).append(':');
            sb.append(' ').append(d(mulC(a))).append(' ').append(d(divC(a)));
            sb.append(' ').append(d(mul1(a))).append(' ').append(d(div1(a)));
            sb.append(' ').append(d(mul2(a))).append(' ').append(d(mul2S(a)));
            System.out.println(sb);
            for (int j = 0; j < D.length; j++) {
                double b = D[j];
                o.fd = b;
                sd = b;
                sb.setLength(0);
                sb.append("dd ").append(i).append(' ').append(j).append(':');
                sb.append(' ').append(d(addL(a, b))).append(' ').append(d(subL(a, b)));
                sb.append(' ').append(d(mulL(a, b))).append(' ').append(d(divL(a, b)));
                sb.append(' ').append(d(rsubL(a, b))).append(' ').append(d(rdivL(a, b)));
                sb.append(' ').append(d(mulS(a, b))).append(' ').append(d(divS(a, b)));
                sb.append(' ').append(d(o.mulF(a))).append(' ').append(d(subSt(a)));
                sb.append(' ').append(d(mulA(a, D, j))).append(' ').append(d(divA(a, D, j)));
                sb.append(' ').append(d(crowd(a, b)));
                System.out.println(sb);
            }
        }
        for (int i = 0; i < F.length; i++) {
            float a = F[i];
            sb.setLength(0);
            sb.append("f ").append(i).append(':');
            sb.append(' ').append(f(addCf(a))).append(' ').append(f(mul1f(a)));
            sb.append(' ').append(f(mul2f(a))).append(' ').append(f(divCf(a)));
            sb.append(' ').append(f(narrowMid(D[i], a))).append(' ').append(f(i2fMid(16777217 + i, a)));
            sb.append(' ').append(d(i2dMid(i - 9, D[i])));
            System.out.println(sb);
            for (int j = 0; j < F.length; j++) {
                float b = F[j];
                o.ff = b;
                sf = b;
                sb.setLength(0);
                sb.append("ff ").append(i).append(' ').append(j).append(':');
                sb.append(' ').append(f(addLf(a, b))).append(' ').append(f(subLf(a, b)));
                sb.append(' ').append(f(mulLf(a, b))).append(' ').append(f(divLf(a, b)));
                sb.append(' ').append(f(mulSf(a, b))).append(' ').append(f(divSf(a, b)));
                sb.append(' ').append(f(o.divF(a))).append(' ').append(f(addSt(a)));
                sb.append(' ').append(f(subA(a, F, j)));
                System.out.println(sb);
            }
        }
        double[] x = new double[50], y = new double[50];
        for (int i = 0; i < x.length; i++) {
            x[i] = D[i % D.length] == D[i % D.length] ? D[i % D.length] * 0.001 : 1.0;
            y[i] = i * 1e-3;
        }
        double total = 0;
        for (int r = 0; r < 30; r++)
            total += axpy(x, y, 0.75);
        System.out.println("axpy " + d(total) + " " + d(y[7]) + " " + d(y[49]));
    }
}
