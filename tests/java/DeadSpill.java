// Int locals whose value dies inside a loop body (an index computed each
// iteration and used up before the next), beside the same kind of local read
// after the loop, by a handler of the method, or on the way out through a
// break: the stores the compiled code leaves out must be exactly the ones no
// one reads.
public class DeadSpill {
    // The butterfly shape: i and j are computed, used and dead each iteration.
    static void butterfly(double[] d, int len) {
        int n = d.length / 2;
        for (int b = 0; b < n - len; b += 2 * len) {
            int i = 2 * b, j = 2 * (b + len);
            double tr = d[j] * 0.5 - d[j + 1] * 0.25;
            double ti = d[j + 1] * 0.5 + d[j] * 0.25;
            d[j] = d[i] - tr;
            d[j + 1] = d[i + 1] - ti;
            d[i] += tr;
            d[i + 1] += ti;
        }
    }

    // The last j of the loop is read after it.
    static int lastIndex(int[] a, int step) {
        int j = -1;
        int s = 0;
        for (int b = 0; b < a.length; b += step) {
            j = 2 * b + 1;
            s += a[b] * j;
            int k = j + s;          // k dies here
            a[b] = k & 0xFF;
        }
        return s * 31 + j;
    }

    // j is read by the handler when the array access throws part-way.
    static int throwing(int[] a, int limit) {
        int j = 0;
        int s = 0;
        try {
            for (int b = 0; b < limit; b++) {
                j = b * 3 + 7;
                s += a[j - 7 - b * 2];
                int dead = j * 5;
                s ^= dead;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return s * 1000 + j;
        }
        return s;
    }

    // The value leaves the loop through a break in the middle of the body.
    static int breakOut(int[] a) {
        int j = 0;
        int s = 0;
        for (int b = 0; b < a.length; b++) {
            j = a[b] * 7 + b;
            if (j > 500)
                break;
            int t = j + b;
            s += t;
        }
        return s + j * 10000;
    }

    // A long loop entered from the interpreter part-way (the transfer), with
    // a local that dies each iteration and one read after the loop.
    static long longLoop(int n) {
        long acc = 0;
        int last = 0;
        for (int b = 0; b < n; b++) {
            int i = b * 2 + 1;
            int j = i * i - b;
            acc += j ^ i;
            last = j;
        }
        return acc * 7 + last;
    }

    public static void main(String[] args) {
        double[] d = new double[64];
        for (int i = 0; i < d.length; i++)
            d[i] = (i * 37 % 11) - 5;
        for (int len = 1; len < 32; len <<= 1)
            butterfly(d, len);
        long h = 0;
        for (int i = 0; i < d.length; i++)
            h = h * 31 + (long) (d[i] * 64);
        System.out.println("butterfly " + h);
        int[] a = new int[50];
        for (int i = 0; i < a.length; i++)
            a[i] = i * 13 % 17;
        System.out.println("lastIndex " + lastIndex(a.clone(), 1) + " " + lastIndex(a.clone(), 3) + " " + lastIndex(new int[0], 2));
        System.out.println("throwing " + throwing(a, 10) + " " + throwing(a, 60) + " " + throwing(new int[3], 5));
        int[] big = {1, 5, 9, 40, 80, 2, 3};
        System.out.println("breakOut " + breakOut(big) + " " + breakOut(a));
        long t = 0;
        for (int r = 0; r < 3; r++)
            t += longLoop(200000 + r);
        System.out.println("longLoop " + t + " " + longLoop(0) + " " + longLoop(1));
    }
}
