// Counted loops entered from the interpreter (the transfer resumes at the
// loop's test) are rotated: the test moves to the bottom and a copy of it
// guards the entry.  The bounds checks that the loop's range proves leave
// the fast version; these cases catch a wrong proof or a wrong entry: ranges
// that end exactly at the array's end or one past it, negative and empty
// ranges, an array replaced or cleared inside the loop, indexes and bounds
// near Integer.MAX_VALUE, and exceptions out of the body, whose handler must
// see the locals as the last completed iteration left them.
public class XferRotate {
    static int[] fill(int n) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++)
            a[i] = i * 7 + 3;
        return a;
    }

    // Sums a[from .. to-1]; an index out of range reports where it stopped.
    static String sumRange(int[] a, int from, int to) {
        int s = 0, i = from, count = 0;
        try {
            for (i = from; i < to; i++) {
                s += a[i];
                count++;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return "out at i=" + i + " s=" + s + " count=" + count;
        } catch (NullPointerException e) {
            return "null at i=" + i + " s=" + s;
        }
        return "s=" + s + " i=" + i + " count=" + count;
    }

    // The same range walked downwards, the test against the lower end.
    static String sumDown(int[] a, int from, int to) {
        int s = 0, i = from;
        try {
            for (i = from; i >= to; i--)
                s = s * 3 + a[i];
        } catch (ArrayIndexOutOfBoundsException e) {
            return "out at i=" + i + " s=" + s;
        }
        return "s=" + s + " i=" + i;
    }

    // Doubles written with a stride of two through a shifted index: the
    // bounds the loop proves involve the offset, which may overflow.
    static String scaleShifted(double[] d, int from, int to, int off) {
        int i = from;
        double last = 0;
        try {
            for (i = from; i < to; i += 2) {
                d[i + off] = d[i + off] * 0.5 + 1;
                last = d[i + off];
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return "out at i=" + i + " last=" + last;
        }
        return "done i=" + i + " last=" + last;
    }

    // The array the loop reads is replaced (or cleared) in the middle.
    static String swapInside(int[] a, int[] b, int at) {
        int s = 0, i = 0;
        try {
            for (i = 0; i < a.length; i++) {
                s += a[i];
                if (i == at)
                    a = b;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return "out at i=" + i + " s=" + s;
        } catch (NullPointerException e) {
            return "null at i=" + i + " s=" + s;
        }
        return "s=" + s + " i=" + i;
    }

    // A loop whose bound is near Integer.MAX_VALUE; the index is the
    // counter less a base, so the counter itself never indexes.
    static String nearMax(int[] a, int base, int to) {
        int s = 0, i = base;
        try {
            for (i = base; i < to; i++)
                s += a[i - base];
        } catch (ArrayIndexOutOfBoundsException e) {
            return "out at i=" + i + " s=" + s;
        }
        return "s=" + s + " i=" + i;
    }

    // The same loops outside any try region, so that the loop optimizer
    // versions them; the caller catches, and the static the loop writes
    // must hold the last completed iteration's value at the handler.
    static int seen;

    static int sumPlain(int[] a, int from, int to) {
        int s = 0;
        for (int i = from; i < to; i++) {
            s += a[i];
            seen = s;
        }
        return s;
    }

    static int sumPlainDown(int[] a, int from, int to) {
        int s = 0;
        for (int i = from; i >= to; i--) {
            s = s * 3 + a[i];
            seen = s;
        }
        return s;
    }

    static double scalePlain(double[] d, int from, int to, int off) {
        double last = 0;
        for (int i = from; i < to; i += 2) {
            d[i + off] = d[i + off] * 0.5 + 1;
            last = d[i + off];
            seen = i;
        }
        return last;
    }

    static String plain(int which, int[] a, double[] d, int from, int to, int off) {
        seen = -7;
        try {
            switch (which) {
            case 0: return "sum " + sumPlain(a, from, to);
            case 1: return "down " + sumPlainDown(a, from, to);
            default: return "scale " + scalePlain(d, from, to, off);
            }
        } catch (RuntimeException e) {
            return e.getClass().getName() + " seen=" + seen;
        }
    }

    // A nest whose inner counter starts and ends at constants: a transfer
    // taken at the outer loop's backward branch finds the inner counter at
    // its limit, and must not run the inner body once more.
    static String rows(int n, int perRow) {
        int[] row = new int[n + 1], col = new int[n * 5];
        int k = 0;
        for (int i = 0; i < n; i++) {
            row[i] = k;
            for (int j = 0; j < 5; j++) {
                col[k] = (i * 7 + j * 131) % n;
                k++;
            }
        }
        return k + " " + col[n * 5 - 1] + " " + row[n - 1] + " " + perRow;
    }

    // A while loop whose test reads the array itself.
    static int firstZero(int[] a, int i) {
        while (i < a.length && a[i] != 0)
            i++;
        return i;
    }

    // A string field read in the loop, null on the second call: the first
    // use in the body (its length) raises, not the same read inside the hash
    // code's inlined body further down, which the loop's entry may not
    // compute ahead of the body's own code.
    String name;

    int mix(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            s += n * i;
            s ^= s >>> 3;
            s += name.length() * i;
            s ^= name.hashCode() & 3;
        }
        return s;
    }

    static String mixOf(XferRotate r, int n) {
        try {
            return "mix " + r.mix(n);
        } catch (NullPointerException e) {
            StackTraceElement t = e.getStackTrace()[0];
            return "null in " + t.getMethodName() + ":" + t.getLineNumber();
        }
    }

    public static void main(String[] args) {
        int[] a = fill(40);
        // Every method runs first with a plain range (its transfer compile),
        // then its edge cases in the compiled code.
        System.out.println(sumRange(a, 0, 40));
        System.out.println(sumRange(a, 0, 41));
        System.out.println(sumRange(a, 39, 40));
        System.out.println(sumRange(a, 40, 40));
        System.out.println(sumRange(a, 5, 2));
        System.out.println(sumRange(a, -1, 3));
        System.out.println(sumRange(a, 1, 40));
        System.out.println(sumRange(null, 0, 3));
        System.out.println(sumRange(null, 3, 3));
        System.out.println(sumRange(new int[0], 0, 1));

        System.out.println(sumDown(a, 39, 0));
        System.out.println(sumDown(a, 39, -1));
        System.out.println(sumDown(a, 40, 30));
        System.out.println(sumDown(a, 0, 0));

        double[] d = new double[21];
        for (int k = 0; k < d.length; k++)
            d[k] = k;
        System.out.println(scaleShifted(d, 0, 21, 0));
        System.out.println(scaleShifted(d, 1, 22, 0));
        System.out.println(scaleShifted(d, -4, 17, 4));
        System.out.println(scaleShifted(d, -4, 17, 3));
        System.out.println(scaleShifted(d, 0, 21, Integer.MAX_VALUE - 4));
        System.out.println(scaleShifted(d, Integer.MAX_VALUE - 10, Integer.MAX_VALUE, -(Integer.MAX_VALUE - 10)));
        System.out.println(scaleShifted(d, Integer.MIN_VALUE, Integer.MIN_VALUE + 6, Integer.MIN_VALUE));

        int[] b = fill(8);
        System.out.println(swapInside(fill(20), fill(20), 30));
        System.out.println(swapInside(fill(20), b, 5));
        System.out.println(swapInside(fill(20), b, 9));
        System.out.println(swapInside(fill(20), null, 3));
        System.out.println(swapInside(fill(20), fill(30), 19));

        System.out.println(nearMax(a, 0, 40));
        System.out.println(nearMax(a, Integer.MAX_VALUE - 40, Integer.MAX_VALUE));
        System.out.println(nearMax(a, Integer.MAX_VALUE - 39, Integer.MAX_VALUE));
        System.out.println(nearMax(a, Integer.MAX_VALUE - 41, Integer.MAX_VALUE));
        System.out.println(nearMax(a, Integer.MIN_VALUE, Integer.MIN_VALUE + 40));
        System.out.println(nearMax(a, Integer.MIN_VALUE + 1, Integer.MIN_VALUE));

        int[][] ranges = { {0, 40}, {0, 41}, {39, 40}, {40, 40}, {5, 2}, {-1, 3}, {1, 40}, {-5, -3} };
        for (int[] r : ranges)
            System.out.println(plain(0, a, null, r[0], r[1], 0));
        System.out.println(plain(0, null, null, 0, 3, 0));
        System.out.println(plain(0, null, null, 3, 3, 0));
        int[][] downs = { {39, 0}, {39, -1}, {40, 30}, {0, 0}, {-1, 0} };
        for (int[] r : downs)
            System.out.println(plain(1, a, null, r[0], r[1], 0));
        int[][] scales = { {0, 21, 0}, {1, 22, 0}, {-4, 17, 4}, {-4, 17, 3}, {1, 21, -1}, {2, 21, -1},
                           {0, 21, Integer.MAX_VALUE - 4}, {Integer.MAX_VALUE - 10, Integer.MAX_VALUE, 11 - Integer.MAX_VALUE},
                           {Integer.MAX_VALUE - 9, Integer.MAX_VALUE, 11 - Integer.MAX_VALUE},
                           {Integer.MIN_VALUE, Integer.MIN_VALUE + 6, Integer.MIN_VALUE} };
        for (int[] r : scales)
            System.out.println(plain(2, null, d, r[0], r[1], r[2]));

        System.out.println(rows(1000, 5));
        System.out.println(rows(3, 5));

        int[] z = fill(30);
        System.out.println(firstZero(z, 0));
        z[17] = 0;
        System.out.println(firstZero(z, 0));
        System.out.println(firstZero(z, 18));
        System.out.println(firstZero(z, 31));

        XferRotate r = new XferRotate();
        r.name = "cell";
        System.out.println(mixOf(r, 5000));
        r.name = null;
        System.out.println(mixOf(r, 3));
        System.out.println(mixOf(r, 0));
    }
}
