// Loops whose induction variables stay live across int divisions and
// remainders (by constants that need an idiv, by powers of two and by
// variables), with the edge divisors 0, -1 and MIN_VALUE, a division by zero
// caught inside the loop while the loop goes on, and nested loops that keep
// several variables alive across the division.
public class DivLoops {
    static final int[] EDGE = {0, 1, -1, 2, -2, 3, 7, -7, 11, 16, -16, 65536,
                               Integer.MAX_VALUE, Integer.MIN_VALUE, Integer.MIN_VALUE + 1};

    // Loop variable and accumulator live across division by constants.
    static int byConstants(int n) {
        int h = 0;
        for (int j = -n; j < n; j++) {
            h = h * 31 + (j * 7 + 3) % 11 + j / 3 + j % -7 + j / 16 + j % 8 - (j ^ 5) / -1;
        }
        return h;
    }

    // Divisor from a table: every pair of edge values, the zero divisor
    // caught inside the loop, which goes on with the next divisor.
    static long byVariables() {
        long sum = 0;
        int caught = 0;
        for (int i = 0; i < EDGE.length; i++) {
            int a = EDGE[i];
            for (int k = 0; k < EDGE.length; k++) {
                int b = EDGE[k];
                try {
                    int q = a / b, r = a % b;
                    sum = sum * 17 + q + 3L * r + i - k;
                } catch (ArithmeticException e) {
                    caught++;
                    sum += i * 100 + k;
                }
            }
        }
        System.out.println("caught " + caught);
        return sum;
    }

    // Nested loops: i, j and k all live across the divisions of the body.
    static int nested(int n) {
        int s = 0;
        for (int i = 1; i <= n; i++)
            for (int j = -n; j <= n; j++)
                for (int k = 1; k <= 3; k++)
                    s += (i * 1000 + j) / (j == 0 ? k : j) + (i + j * k) % (k + 4) + i % 5 + j / 9;
        return s;
    }

    // MIN_VALUE divided by -1 in a loop, by the variable and by the constant.
    static int minByMinusOne(int n) {
        int s = 0;
        int m1 = -1;
        for (int j = 0; j < n; j++) {
            int x = Integer.MIN_VALUE + (j & 1);
            s ^= x / m1 + x % m1 + x / -1 + x % -1 + j;
        }
        return s;
    }

    public static void main(String[] args) {
        System.out.println("constants " + byConstants(200));
        System.out.println("variables " + byVariables());
        System.out.println("nested " + nested(12));
        System.out.println("min " + minByMinusOne(9));
    }
}
