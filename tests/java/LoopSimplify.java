// Outer loops that run one to three times around a single inner loop: the
// loop optimizer lays their body out once per iteration.  Every result
// depends on each outer iteration running exactly once, in order, with the
// values the one before left (a sum weighted by the outer index, a running
// value carried from one iteration to the next, the inner loop's count),
// so a lost, repeated or reordered copy prints something else.
public class LoopSimplify {
    // Three outer iterations; the inner loop's length comes from the caller
    // (0 makes the inner loop run not at all).
    static int three(int[] a, int n) {
        int s = 7;
        for (int i = 0; i < 3; i++) {
            s = s * 31 + i;
            for (int j = 0; j < n; j++)
                s += a[j] * (i + 1);
            s ^= i << 4;
        }
        return s;
    }

    static long two(int[] a, int n) {
        long s = 1;
        for (int i = 0; i < 2; i++) {
            for (int j = 0; j < n; j++)
                s = s * 3 + a[j] - i;
            s += 100;
        }
        return s;
    }

    static int one(int[] a, int n) {
        int s = 0;
        for (int i = 5; i < 6; i++) {
            s += i;
            for (int j = 0; j < n; j++)
                s += a[j] * i;
        }
        return s;
    }

    // Three levels: the outer loop's two iterations, each around a middle
    // loop of three around the innermost one.
    static int nest3(int[] a, int n) {
        int s = 1;
        for (int i = 0; i < 2; i++)
            for (int k = 0; k < 3; k++)
                for (int j = 0; j < n; j++)
                    s = s * 5 + a[j] + i * 7 + k;
        return s;
    }

    // Branches after the inner loop.
    static int branchy(int[] a, int n) {
        int s = 3;
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < n; j++)
                s += a[j] * a[j + i];
            if ((s & 1) == 0)
                s += i * 5;
            else
                s -= i;
        }
        return s;
    }

    // Four iterations: left as a loop.
    static int four(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < n; j++)
                s = s * 7 + a[j] + i;
        }
        return s;
    }

    // A branch around the inner loop: left as a loop.
    static int around(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < 3; i++) {
            if (s % 2 == 0)
                for (int j = 0; j < n; j++)
                    s += j * 3 + i;
            s++;
        }
        return s;
    }

    // The inner loop throws in the second outer iteration (the caller
    // catches): the values stored by the first iteration and by the second
    // up to the throw are the ones the catch sees.
    static int[] log = new int[16];
    static int logged;
    static int throwing(int[] a, int n) {
        logged = 0;
        for (int i = 0; i < 3; i++) {
            log[logged++] = 100 + i;
            for (int j = 0; j < n; j++)
                log[logged++] = a[j + i * 3] + i;
        }
        return logged;
    }

    // The same without arrays: the division by zero comes in the second
    // outer iteration when z is 11 and n at least 2, and `steps` tells how
    // far the copies got.
    static int steps;
    static int dividing(int n, int z) {
        int s = 0;
        steps = 0;
        for (int i = 0; i < 3; i++) {
            s += i;
            steps += 100;
            for (int j = 0; j < n; j++) {
                s += 1000 / (z - i * 10 - j);
                steps++;
            }
        }
        return s;
    }

    // A break out of both loops from the inner one: leaves from the copy
    // of the iteration in which it happens.
    static int breaking(int[] a, int n, int stop) {
        int s = 0;
        int i = 0;
        outer:
        for (i = 0; i < 3; i++) {
            for (int j = 0; j < n; j++) {
                if (a[j] == stop + i)
                    break outer;
                s += a[j];
            }
            s *= 2;
        }
        return s * 10 + i;
    }

    // An array written row by row, read back after the loops.
    static int[] rows(int n) {
        int[] r = new int[3 * n];
        int base = 0;
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < n; j++)
                r[base + j] = i * 10 + j;
            base += n;
        }
        return r;
    }

    // Outer values used after the loop and an outer bound with a negative start.
    static int after(int[] a, int n) {
        int last = 0, t = 0;
        for (int i = -1; i < 1; i++) {
            t = i * 2;
            for (int j = 0; j < n; j++)
                last = a[j] - t;
        }
        return last * 1000 + t;
    }

    // Doubles through the copies.
    static double dbl(double[] d, int n) {
        double s = 0.5;
        for (int i = 0; i < 3; i++) {
            s = s * 1.5;
            for (int j = 0; j < n; j++)
                s += d[j] / (i + 1);
        }
        return s;
    }

    static String show(int[] x) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < x.length; i++) {
            if (i > 0)
                b.append(',');
            b.append(x[i]);
        }
        return b.toString();
    }

    // The history check runs this driver without inlining
    // (NINLINING{LoopSimplify}{run}), so each method's loops are optimized
    // on their own.
    static void run(int[] a, double[] d) {
        try {
            for (int n = 0; n <= 4; n++) {
                System.out.println("n=" + n + " three=" + three(a, n) + " two=" + two(a, n) + " one=" + one(a, n)
                                   + " four=" + four(a, n) + " around=" + around(a, n));
                System.out.println("  after=" + after(a, n) + " dbl=" + dbl(d, n) + " rows=" + show(rows(n)));
                System.out.println("  breaking=" + breaking(a, n, 4) + "," + breaking(a, n, 0) + "," + breaking(a, n, 6));
                System.out.println("  nest3=" + nest3(a, n) + " branchy=" + branchy(a, n));
            }
        } catch (RuntimeException e) {
            System.out.println("unexpected " + e);
        }
        // Past the array's end: the fallback version runs and throws in the
        // copy of the outer iteration it has reached.
        for (int n = 9; n <= 12; n++) {
            String r = "";
            for (int which = 0; which < 2; which++) {
                try {
                    r += " " + (which == 0 ? three(a, n) : nest3(a, n));
                } catch (ArrayIndexOutOfBoundsException e) {
                    r += " thrown";
                }
            }
            System.out.println("long n=" + n + " ->" + r);
        }
        int[] small = {1, 2, 3, 4, 5};
        for (int n = 0; n <= 3; n++) {
            for (int i = 0; i < log.length; i++)
                log[i] = 0;
            String r;
            try {
                r = "" + throwing(small, n);
            } catch (ArrayIndexOutOfBoundsException e) {
                r = "thrown after " + logged;
            }
            System.out.println("throwing n=" + n + " -> " + r + " log=" + show(log));
            for (int z = 9; z <= 12; z++) {
                try {
                    r = "" + dividing(n, z);
                } catch (ArithmeticException e) {
                    r = "thrown";
                }
                System.out.println("  dividing n=" + n + " z=" + z + " -> " + r + " steps=" + steps);
            }
        }
    }

    public static void main(String[] args) {
        int[] a = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
        double[] d = {0.25, 2.5, -1.0, 8.0};
        for (int rep = 0; rep < 3; rep++)
            run(a, d);
    }
}
