// Long and double locals in an inner loop, some updated only under a
// condition, whose values are read after the inner loop.  Two-word locals
// sit side by side, so where the paths join one value's second word lies
// just below the next value's first word: each must be merged as a whole,
// under its own first word, or the conditional stores are lost.
public class LoopLongValues {
    // Square-and-multiply power: exp, base and result all long.
    static long powers(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            long base = i + 3, exp = i & 7, result = 1;
            while (exp > 0) {
                if ((exp & 1) != 0) result = result * base;
                base = base + 1;
                exp >>= 1;
            }
            acc += result;
        }
        return acc;
    }

    // The same shape with an add, a decrement, the counter live after the
    // loop, and an int exponent beside long values.
    static long sums(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            long exp = i & 7, result = 1;
            while (exp > 0) {
                if ((exp & 1) != 0) result = result + 5;
                exp >>= 1;
            }
            acc += result + exp;
        }
        return acc;
    }

    static long countdown(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            long exp = i & 7, result = 1;
            while (exp > 0) {
                if ((exp & 1) != 0) result = result + 5;
                exp = exp - 1;
            }
            acc += result;
        }
        return acc;
    }

    static long intExponent(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            long base = i + 3, result = 1;
            int exp = i & 7;
            while (exp > 0) {
                if ((exp & 1) != 0) result = result * base;
                base = base + 1;
                exp >>= 1;
            }
            acc += result;
        }
        return acc;
    }

    // Unconditional: the long counter feeds the sum directly.
    static long bits(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            long exp = i & 7, result = 1;
            while (exp > 0) {
                result = result + (exp & 1);
                exp >>= 1;
            }
            acc += result;
        }
        return acc;
    }

    // Doubles: a halving step and a sum kept only on odd steps.
    static double halves(int n) {
        double acc = 0;
        for (int i = 0; i < n; i++) {
            double x = i + 0.5, kept = 0;
            int k = i & 7;
            while (k > 0) {
                if ((k & 1) != 0) kept = kept + x;
                x = x / 2;
                k >>= 1;
            }
            acc += kept * 8 + x;
        }
        return acc;
    }

    // A long and a double side by side, the double updated under the
    // condition, the long read after the loop.
    static double mixed(int n) {
        double acc = 0;
        for (int i = 0; i < n; i++) {
            long step = i & 7;
            double d = 1.0;
            while (step > 0) {
                if ((step & 1) != 0) d = d * 3;
                step >>= 1;
            }
            acc += d + step;
        }
        return acc;
    }

    public static void main(String[] args) {
        System.out.println("powers " + powers(20) + " " + powers(1) + " " + powers(0));
        System.out.println("sums " + sums(20) + " countdown " + countdown(20));
        System.out.println("intExponent " + intExponent(20) + " bits " + bits(20));
        System.out.println("halves " + halves(20) + " mixed " + mixed(20));
    }
}
