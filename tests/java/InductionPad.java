// Outer loop variables that only an inner loop reads: the loop optimizer
// computes their value in the inner loop's entry pad from the outer loop's
// counter instead of carrying them around the outer loop.  Every inner loop
// reads the moved value in every outer iteration and mixes it into a sum
// weighted by the iteration, so a value that is off by one step, stuck at
// its start or at its last value prints something else.  The inner loops
// are bounded by a local read before the nest: a limit loaded from the
// array in the loop's own test is loaded in front of the inner loop, which
// is then optimized on its own.
public class InductionPad {
    // Advanced before the inner loop: the inner loop sees init + step * (t + 1).
    static int before(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = 5;
        for (int i = 0; i < n; i++) {
            k += 3;
            for (int j = 0; j < len; j++)
                s = s * 7 + a[j] * k + i;
        }
        return s;
    }

    // The same with the inner loop up to the array's length: that loop loads
    // the length in front of itself and is optimized on its own.
    static int beforeLength(int[] a, int n) {
        int s = 0;
        int k = 5;
        for (int i = 0; i < n; i++) {
            k += 3;
            for (int j = 0; j < a.length; j++)
                s = s * 7 + a[j] * k + i;
        }
        return s;
    }

    // Advanced after the inner loop: the inner loop sees init + step * t.
    static int after(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = 11;
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < len; j++)
                s = s * 5 + (a[j] ^ k);
            k += 3;
        }
        return s;
    }

    // The counter advanced before the inner loop, the variable too.
    static int counterFirst(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = 9;
        int i = 0;
        while (i < n) {
            i++;
            k += 6;
            for (int j = 0; j < len; j++)
                s = s * 3 + (a[j] - k) * i;
        }
        return s;
    }

    // A decrementing variable of step 2, and a counter that starts at 2.
    static int down(int[] a, int from, int n) {
        int len = a.length;
        int s = 1;
        int k = from;
        for (int i = 2; i < n; i++) {
            k -= 2;
            for (int j = 0; j < len; j++)
                s += a[j] * k - j;
        }
        return s;
    }

    // A step that comes from a parameter, and a counter bounded by <=.
    static int stepped(int[] a, int step, int n) {
        int len = a.length;
        int s = 0;
        int k = -40;
        for (int i = 1; i <= n; i++) {
            for (int j = 0; j < len; j++)
                s = s * 3 + k * a[j];
            k += step;
        }
        return s;
    }

    // Two variables at once, one advanced before and one after.
    static int two(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = 0, m = 1000;
        for (int i = 0; i < n; i++) {
            k += 7;
            for (int j = 0; j < len; j++)
                s = s * 11 + k * a[j] - m;
            m -= 9;
        }
        return s;
    }

    // The outer loop leaves early by break: the last value used is the one
    // of the iteration that broke.
    static int breaking(int[] a, int n, int limit) {
        int len = a.length;
        int s = 0;
        int k = 100;
        for (int i = 0; i < n; i++) {
            k += 4;
            for (int j = 0; j < len; j++)
                s = s * 3 + a[j] + k;
            if (s > limit || s < -limit)
                break;
        }
        return s;
    }

    // Read after the loop: stays as it is.
    static int usedAfter(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = 2;
        for (int i = 0; i < n; i++) {
            k += 5;
            for (int j = 0; j < len; j++)
                s += a[j] * k;
        }
        return s * 31 + k;
    }

    // Read in the outer loop's own blocks: stays as it is.
    static int usedOuter(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = 2;
        for (int i = 0; i < n; i++) {
            k += 5;
            s ^= k;
            for (int j = 0; j < len; j++)
                s += a[j] * k;
        }
        return s;
    }

    // Read by a handler when the outer loop throws between the increment and
    // the inner loop: stays as it is.
    static int caught(int[] a, int[] d, int n) {
        int len = a.length;
        int s = 0;
        int k = 1;
        try {
            for (int i = 0; i < n; i++) {
                k += 2;
                s += 100 / d[i];
                for (int j = 0; j < len; j++)
                    s += a[j] * k;
            }
        } catch (ArithmeticException e) {
            return s + k * 1000;
        }
        return s;
    }

    // A long variable.
    static long wide(int[] a, int n) {
        int len = a.length;
        long s = 0;
        long k = 1L << 33;
        for (int i = 0; i < n; i++) {
            k += 3;
            for (int j = 0; j < len; j++)
                s = s * 3 + a[j] * k;
        }
        return s;
    }

    // Values near the int range's end wrap as the carried sum does.
    static int wrapping(int[] a, int n) {
        int len = a.length;
        int s = 0;
        int k = Integer.MAX_VALUE - 200000;
        for (int i = 0; i < n; i++) {
            k += 65535;
            for (int j = 0; j < len; j++)
                s = s * 13 + (k ^ a[j]);
        }
        return s;
    }

    public static void main(String[] args) {
        int[] a = {3, 1, 4, 1, 5, 9, 2, 6};
        int[] one = {7};
        int[] none = {};
        for (int round = 0; round < 3; round++) {
            System.out.println("before " + before(a, 6) + " " + before(one, 1) + " " + before(none, 4) + " "
                               + before(a, 0));
            System.out.println("beforeLength " + beforeLength(a, 6) + " " + beforeLength(one, 1) + " "
                               + beforeLength(none, 4) + " " + beforeLength(a, 0));
            System.out.println("counterFirst " + counterFirst(a, 7) + " " + counterFirst(one, 2));
            System.out.println("after " + after(a, 6) + " " + after(one, 9));
            System.out.println("down " + down(a, 50, 9) + " " + down(one, -3, 4) + " " + down(a, 0, 2));
            System.out.println("stepped " + stepped(a, 13, 5) + " " + stepped(a, -6, 7) + " " + stepped(one, 0, 3));
            System.out.println("two " + two(a, 5) + " " + two(one, 12));
            System.out.println("breaking " + breaking(a, 10, 100000) + " " + breaking(a, 10, 1 << 30) + " "
                               + breaking(one, 3, 10));
            System.out.println("usedAfter " + usedAfter(a, 4) + " " + usedAfter(none, 3));
            System.out.println("usedOuter " + usedOuter(a, 4));
            System.out.println("caught " + caught(a, new int[] {5, 4, 0, 3}, 4) + " " + caught(a, a, 4));
            System.out.println("wide " + wide(a, 4));
            System.out.println("wrapping " + wrapping(a, 9));
        }
        // Enough calls for the methods to compile at the default threshold,
        // with trip counts from 0 to 12.
        long sum = 0;
        for (int round = 0; round < 3000; round++) {
            int n = round % 13;
            int[] b = (round & 1) == 0 ? a : one;
            sum = sum * 31 + before(b, n) + beforeLength(b, n) + counterFirst(b, n) + after(b, n) + down(b, round, n)
                  + stepped(b, round % 5 - 2, n) + two(b, n) + breaking(b, n, round * 50)
                  + usedAfter(b, n) + usedOuter(b, n) + caught(b, a, n & 7) + wide(b, n) + wrapping(b, n);
        }
        System.out.println("sum " + sum);
    }
}
