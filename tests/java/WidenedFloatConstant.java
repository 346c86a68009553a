// A float constant returned by a small helper and widened to double while
// copies are kept (no copy propagation): the widening reads the constant
// straight from memory, in an array store, in arithmetic and in a compare.
public class WidenedFloatConstant {
    static final double[] slots = new double[4];
    static long sum;

    static float third(float p) { return 33.0f; }
    static float tiny(float p) { return 0.1f; }

    static void mix(double v) { sum = sum * 31 + Double.doubleToLongBits(v); }

    // The widened constant stored into an element and read back.
    static void storeAndRead(int n) {
        for (int i = 0; i < n; i++) {
            slots[i & 3] = third(i);
            mix(slots[i & 3]);
        }
    }

    // The widened constant as an operand of double arithmetic.
    static double addAndScale(double x, int n) {
        double d = x;
        for (int i = 0; i < n; i++) {
            d = d + tiny(i);
            d = tiny(i) * d;
        }
        return d;
    }

    // The widened constant compared with a double.
    static int compareWith(double[] xs) {
        int c = 0;
        for (int i = 0; i < xs.length; i++) {
            if (third(i) > xs[i]) c += 1;
            if (tiny(i) == xs[i]) c += 10;
            if ((double) tiny(i) >= xs[i]) c += 100;
        }
        return c;
    }

    public static void main(String[] args) {
        storeAndRead(30);
        System.out.println("storeAndRead " + sum + " " + slots[0] + " " + slots[3]);
        System.out.println("addAndScale " + addAndScale(2.0, 5));
        double[] xs = { 0.0, 33.0, 0.1, (double) 0.1f, Double.NaN, -1e300, 1e300 };
        System.out.println("compareWith " + compareWith(xs));
    }
}
