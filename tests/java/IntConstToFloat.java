// Conversions and float element loads whose int operand is a constant the
// front end did not fold (a local assigned once, propagated into the use).
public class IntConstToFloat {
    static float[] fa = new float[70000];
    static double[] da = new double[70000];

    static String bits(float f) {
        return Integer.toHexString(Float.floatToIntBits(f));
    }

    static String convert() {
        int big = 16777217;             // not exact in float
        int min = Integer.MIN_VALUE;
        int max = Integer.MAX_VALUE;
        int odd = -33554435;
        float f1 = big, f2 = min, f3 = max, f4 = odd;
        double d1 = big, d2 = min, d3 = max, d4 = odd;
        return bits(f1) + " " + bits(f2) + " " + bits(f3) + " " + bits(f4) + " " + d1 + " " + d2 + " " + d3 + " " + d4;
    }

    static String elements() {
        int k = 65537;
        int j = 69999;
        fa[k] = 3.5f;
        da[j] = -0.0;
        float x = fa[k];
        double y = da[j];
        return x + " " + y + " " + (1 / y);
    }

    public static void main(String[] args) {
        System.out.println(convert());
        System.out.println(elements());
    }
}
