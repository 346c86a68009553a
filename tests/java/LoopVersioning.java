// Loops the loop optimizer replaces by versions: sums, copies, a store loop
// whose index range crosses 2^31, and loops that leave early.  The index
// test in front of a fast version must fail whenever one index of the loop
// lies outside the array, at its exact edges (maximum == length, minimum
// -1) and when the loop variable wraps past 2^31.
public class LoopVersioning {
    static int sum(int[] a) {
        int s = 0;
        for (int i = 0; i < a.length; i++)
            s += a[i];
        return s;
    }

    static long sumRange(int[] a, int from, int to) {
        long s = 0;
        for (int i = from; i < to; i++)
            s += a[i];
        return s;
    }

    static void copy(int[] src, int[] dst, int n) {
        for (int i = 0; i < n; i++)
            dst[i] = src[i];
    }

    static double dot(double[] x, double[] y) {
        double d = 0;
        for (int i = 0; i < x.length; i++)
            d += x[i] * y[i];
        return d;
    }

    // With a large step the index wraps past 2^31 and comes back in range:
    // an index test done in 32 bits would pass and the stores would go out
    // of bounds.
    static int storeStep(int[] a, int start, int step, int count) {
        int k = 0;
        try {
            for (int i = 0; i < count; i++) {
                a[start + i * step] = i;
                k++;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return -k - 1;
        }
        return k;
    }

    static int sumN(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += a[i];
        return s;
    }

    // a[i] and a[i + 1], a[0] and a[5]: one test on a covers them all.
    static int neighbours(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += a[i] - a[i + 1] + a[0] * a[5];
        return s;
    }

    // From MAX_INT the first increment wraps to MIN_INT and the loop goes
    // on up to n - 1: c shifts that run onto indexes that leave the array
    // after a few iterations.  A range taken as max(i0, n - 1) names one
    // index only and would let the fast version read past the end.
    static int wrapUp(int[] a, int i0, int n, int c) {
        int s = 0, i = i0;
        do {
            s += a[i + c];
            i++;
        } while (i < n);
        return s;
    }

    static int wrapDown(int[] a, int i0, int n, int c) {
        int s = 0, i = i0;
        do {
            s += a[i + c];
            i--;
        } while (i > n);
        return s;
    }

    // Variables that may wrap: a step of 2 past MAX_INT (its fast version
    // must not be entered), and i <= n with n == MAX_INT (the loop never
    // ends on its own).
    static int stepTwo(int[] a, int i0, int n, int c) {
        int s = 0;
        for (int i = i0; i < n; i += 2)
            s += a[i + c];
        return s;
    }

    static int upTo(int[] a, int i0, int n, int c) {
        int s = 0;
        for (int i = i0; i <= n; i++)
            s += a[i + c];
        return s;
    }

    // m[i][j] over j with i fixed: the test loads m[i] once before the loop
    // and checks it for null; i outside m, a null row and a row shorter
    // than n must each fail it.
    static int rowSum(int[][] m, int i, int n) {
        int s = 0;
        for (int j = 0; j < n; j++)
            s += m[i][j];
        return s;
    }

    static void rows() {
        int[][] m = new int[4][];
        for (int i = 0; i < 4; i++) {
            m[i] = new int[3 + i];
            for (int j = 0; j < m[i].length; j++)
                m[i][j] = i * 10 + j;
        }
        m[2] = null;
        String line = "rows";
        int[][] calls = {{1, 4}, {1, 5}, {3, 6}, {4, 1}, {-1, 1}, {2, 1}, {2, 0}};
        for (int k = 0; k < calls.length; k++) {
            try {
                line += " " + rowSum(m, calls[k][0], calls[k][1]);
            } catch (ArrayIndexOutOfBoundsException e) {
                line += " oob";
            } catch (NullPointerException e) {
                line += " npe";
            }
        }
        System.out.println(line);
    }

    static void edges(int[] a) {
        final int MAX = Integer.MAX_VALUE, MIN = Integer.MIN_VALUE;
        int[] big = new int[300];
        for (int i = 0; i < big.length; i++)
            big[i] = i;
        String line = "edges";
        for (int k = 0; k < 13; k++) {
            try {
                int r;
                switch (k) {
                case 0: r = sumN(a, a.length); break;
                case 1: r = sumN(a, a.length + 1); break;
                case 2: r = (int) sumRange(a, -1, 5); break;
                case 3: r = neighbours(a, a.length - 1); break;
                case 4: r = neighbours(a, a.length); break;
                case 5: r = neighbours(new int[5], 1); break;
                case 6: r = wrapUp(big, MAX, MIN + 3, MIN + 100); break;
                case 7: r = wrapUp(a, MAX, MIN + 3, MIN + 98); break;
                case 8: r = wrapDown(big, MIN, MAX - 3, MIN + 10); break;
                case 9: r = wrapDown(a, MIN, MAX - 3, MIN + 1); break;
                case 10: r = stepTwo(new int[9], MAX - 3, MAX, MIN + 10); break;
                case 11: r = upTo(new int[4], MAX - 1, MAX, MIN + 5); break;
                default: r = wrapUp(a, 10, 20, 0); break;
                }
                line += " " + r;
            } catch (ArrayIndexOutOfBoundsException e) {
                line += " oob";
            }
        }
        System.out.println(line);
    }

    static int find(int[] a, int x) {
        for (int i = 0; i < a.length; i++)
            if (a[i] == x)
                return i;
        return -1;
    }

    static int nested(int[][] m) {
        int s = 0;
        for (int i = 0; i < m.length; i++)
            for (int j = 0; j < m[i].length; j++)
                s += m[i][j] * (i + 1);
        return s;
    }

    // An inner loop that runs on some trips of the outer one only: the outer
    // loop becomes a collapsed region around the inner loop's nest, and the
    // inner loop's replacement must stay a loop of its own (its compare
    // against a constant once lost its branch back, and each inner loop ran
    // once).
    static int imperfect(int base, int n) {
        int t = 0;
        for (int i = 0; i < n; i++) {
            int r = base;
            if (i != 2)
                for (int k = 0; k < 3; k++)
                    r += i * k;
            t += r;
        }
        return t;
    }

    // The same with an inner loop that needs versioning tests: the test
    // blocks join the region, and the fallback still raises.
    static int imperfectTested(int[] a, int n, int m) {
        int t = 0;
        for (int i = 0; i < n; i++) {
            int r = 1;
            if (i != 1)
                for (int k = 0; k < m; k++)
                    r += a[k] * i;
            t += r;
        }
        return t;
    }

    // Loops over arrays and bounds held in fields: the loads that run before
    // the loop must also run before anything that tests the array.
    int[] data;
    int count;
    static int[] shared;
    static int sharedCount;

    int fieldSum() {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += data[i];
        return s;
    }

    static int staticSum() {
        int s = 0;
        for (int i = 0; i < sharedCount; i++)
            s += shared[i];
        return s;
    }

    // A reference store keeps its element-class check in the fast version.
    static int storeAll(Object[] a, Object o, int n) {
        int c = 0;
        for (int i = 0; i < n; i++) {
            a[i] = o;
            c++;
        }
        return c;
    }

    static void stores() {
        Object[] objs = new Object[4];
        String[] strs = new String[4];
        StringBuilder out = new StringBuilder("stores");
        Object[] values = {"x", Integer.valueOf(1), null};
        for (Object[] a : new Object[][] {objs, strs})
            for (Object o : values)
                try {
                    out.append(' ').append(storeAll(a, o, 4));
                } catch (ArrayStoreException e) {
                    out.append(" ase");
                }
        System.out.println(out + " " + strs[0]);
    }

    // A search whose inner compare loop (inlined) is versioned on two arrays
    // of which one may be null: the bounds' code of several tests in a row.
    static final class Entry {
        private final Class<?>[] types;
        Entry(Class<?>[] types) { this.types = types; }
        Class<?>[] types() { return (Class<?>[]) types.clone(); }
    }

    private static boolean sameTypes(Class<?>[] a, Class<?>[] b) {
        int n = b == null ? 0 : b.length;
        if (a.length != n)
            return false;
        for (int i = 0; i < n; i++)
            if (a[i] != b[i])
                return false;
        return true;
    }

    private Entry lookup(Entry[] entries, Class<?>[] types) {
        for (int i = 0; i < entries.length; i++)
            if (sameTypes(entries[i].types(), types))
                return entries[i];
        throw new IllegalArgumentException("no entry");
    }

    static void lookups() {
        Entry[] es = {new Entry(new Class<?>[0]), new Entry(new Class<?>[] {int.class}),
                      new Entry(new Class<?>[] {String.class, int.class})};
        LoopVersioning o = new LoopVersioning();
        StringBuilder out = new StringBuilder("lookups");
        Class<?>[][] keys = {null, {int.class}, {String.class, int.class}, {long.class}};
        for (Class<?>[] k : keys)
            out.append(' ').append(found(o, es, k));
        System.out.println(out);
    }

    static String found(LoopVersioning o, Entry[] es, Class<?>[] k) {
        try {
            Entry e = o.lookup(es, k);
            for (int i = 0; i < es.length; i++)
                if (es[i] == e)
                    return String.valueOf(i);
            return "?";
        } catch (IllegalArgumentException e) {
            return "none";
        }
    }

    // The array and the scale come from fields (a static) that the compiler
    // loads again after a call, in front of the loop: the tests run before
    // that code, so they must test the array the loop will use (an array
    // too short, or null, fails them and the loop raises where the
    // interpreter does).
    int scale;
    int touched;

    void touch() { touched++; }

    void clearFrom(int from, int to) {
        touch();
        for (int i = from; i < to; i++)
            data[i] = 0;
    }

    int scaledSum(int n) {
        int s = 0;
        if (n > 100)
            touch();
        for (int i = 0; i < n; i++)
            s += data[i] * scale;
        return s;
    }

    static void staticFill(int from, int to) {
        sharedCount++;
        for (int i = from; i < to; i++)
            shared[i] = i + 7;
    }

    static String padded(LoopVersioning o, int kind, int from, int to) {
        try {
            switch (kind) {
            case 0: o.clearFrom(from, to); break;
            case 1: return String.valueOf(o.scaledSum(to));
            default: staticFill(from, to); break;
            }
            return "ok";
        } catch (NullPointerException e) {
            return "npe";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "oob";
        }
    }

    static void pads() {
        LoopVersioning o = new LoopVersioning();
        o.scale = 3;
        o.touch();      // resolved before its callers compile: they inline it
        StringBuilder out = new StringBuilder("pads");
        int[][] bounds = {{0, 4}, {2, 5}, {-1, 2}, {3, 3}, {4, 5}};
        for (int kind = 0; kind < 3; kind++)
            for (int[] b : bounds)
                for (int[] arr : new int[][] {{1, 2, 3, 4}, null}) {
                    int[] copy = arr == null ? null : (int[]) arr.clone();
                    o.data = copy;
                    shared = copy;
                    out.append(' ').append(padded(o, kind, b[0], b[1]));
                    if (copy != null)
                        out.append(':').append(copy[0]).append(copy[1]).append(copy[2]).append(copy[3]);
                }
        System.out.println(out);
    }

    // Inner loops over a constant array under an outer level that picks a
    // value through a chain of conditionals, so that the outer level is a
    // collapsed region around them; the second keeps w * 10 in its entry.
    // Both versions behind the tests must run every trip of the inner loop
    // (they once ran only the first one per outer trip).
    static int picked(Object[] keys) {
        int sum = 0;
        for (final Object k : keys) {
            int w = k == null ? 1 : k instanceof Long ? 2 : 3;
            for (final int s : new int[] {0, 2, 5})
                sum = sum * 7 + w + s;
        }
        return sum;
    }

    static int pickedScaled(Object[] keys) {
        int sum = 0;
        for (final Object k : keys) {
            int w = k == null ? 1 : k instanceof Long ? 2 : 3;
            for (final int s : new int[] {0, 2, 5})
                sum = sum * 7 + w * 10 + s;
        }
        return sum;
    }

    static void regions() {
        Object[][] keys = {{}, {"a"}, {null, Long.valueOf(5)}, {"a", null, new int[1], Long.valueOf(5), 9}};
        StringBuilder out = new StringBuilder("regions");
        for (Object[] k : keys)
            out.append(' ').append(picked(k)).append('/').append(pickedScaled(k));
        System.out.println(out);
    }

    static String outcome(LoopVersioning o, boolean statics) {
        try {
            return String.valueOf(statics ? staticSum() : o.fieldSum());
        } catch (NullPointerException e) {
            return "npe";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "oob";
        }
    }

    static void fields() {
        LoopVersioning o = new LoopVersioning();
        StringBuilder out = new StringBuilder("fields");
        int[][] arrays = {new int[] {1, 2, 3, 4}, new int[] {5, 6}, null};
        int[] counts = {4, 3, 0, 2};
        for (int[] arr : arrays)
            for (int n : counts) {
                o.data = arr;
                o.count = n;
                shared = arr;
                sharedCount = n;
                out.append(' ').append(outcome(o, false)).append('/').append(outcome(o, true));
            }
        System.out.println(out);
    }

    // Row nests: the rows are loaded in the outer loop and indexed in the
    // inner one, so only the inner loop can test them before it runs; its
    // tests sit inside the outer loop and see each outer trip's rows.  A
    // row that is null, shorter than the inner range or the same array as
    // its neighbour must give what the interpreter gives, with the rows
    // before the fault already written.
    static void relaxRows(double[][] g, int n, double w) {
        for (int i = 1; i < g.length - 1; i++) {
            double[] up = g[i - 1], row = g[i], down = g[i + 1];
            for (int j = 1; j < n - 1; j++)
                row[j] = w * (up[j] + down[j] + row[j - 1] + row[j + 1]) + (1 - 4 * w) * row[j];
        }
    }

    static int addRows(int[][] m, int[] into, int from, int to) {
        int s = 0;
        for (int i = 0; i < m.length; i++) {
            int[] r = m[i];
            for (int k = from; k < to; k++) {
                into[k] += r[k];
                s += r[k] * (i + 1);
            }
        }
        return s;
    }

    // The inner range starts at a value of the outer loop that may wrap:
    // the bounds the tests compute must wrap as Java does, never past it.
    static int shifted(int[][] m, int lo, int hi) {
        int s = 0;
        for (int i = 0; i < m.length; i++) {
            int[] r = m[i];
            for (int k = lo + i; k < hi; k++)
                s = s * 3 + r[k - lo];
        }
        return s;
    }

    // Two loops inside one outer loop (a pivot search, then a row update
    // nest): each is a nest of its own inside the outer loop's region, and
    // the update's inner loop is versioned on the rows of the outer trip.
    static int eliminate(double[][] a) {
        int n = a.length, swaps = 0;
        for (int j = 0; j < n; j++) {
            int p = j;
            for (int i = j + 1; i < n; i++)
                if (Math.abs(a[i][j]) > Math.abs(a[p][j]))
                    p = i;
            if (p != j) {
                double[] t = a[p];
                a[p] = a[j];
                a[j] = t;
                swaps++;
            }
            double[] rj = a[j];
            for (int i = j + 1; i < n; i++) {
                double[] ri = a[i];
                double f = ri[j] / rj[j];
                for (int k = j; k < n; k++)
                    ri[k] -= f * rj[k];
            }
        }
        return swaps;
    }

    static String gridSum(double[][] g) {
        long h = 0;
        for (double[] r : g)
            if (r != null)
                for (double v : r)
                    h = h * 31 + Math.round(v * 1000);
        return Long.toString(h, 36);
    }

    static double[][] grid(int rows, int cols) {
        double[][] g = new double[rows][cols];
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++)
                g[i][j] = (i * 7 + j * 3) % 10;
        return g;
    }

    static void rowNests() {
        StringBuilder out = new StringBuilder("rownests");
        for (int k = 0; k < 7; k++) {
            double[][] g = grid(6, 8);
            int n = 8;
            switch (k) {
            case 1: g[3] = null; break;                  // a middle row is null
            case 2: g[4] = new double[5]; break;          // a middle row is too short
            case 3: n = 9; break;                         // every row too short
            case 4: g[2] = g[3]; break;                   // up and row are one array
            case 5: g[0] = null; break;                   // the first row read only as up
            case 6: n = 2; break;                         // the inner loop never runs
            default: break;
            }
            try {
                relaxRows(g, n, 0.2);
                out.append(' ').append(gridSum(g));
            } catch (NullPointerException e) {
                out.append(" npe:").append(gridSum(g));
            } catch (ArrayIndexOutOfBoundsException e) {
                out.append(" oob:").append(gridSum(g));
            }
        }
        int[][] m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
        int[][][] cases = {m, {m[0], null, m[2]}, {m[0], {1, 2}, m[2]}, {}, {m[1], m[1]}};
        int[][] ranges = {{0, 4}, {1, 3}, {2, 5}, {-1, 2}, {3, 3}};
        for (int[][] c : cases)
            for (int[] r : ranges) {
                int[] into = new int[5];
                try {
                    out.append(' ').append(addRows(c, into, r[0], r[1]));
                } catch (NullPointerException e) {
                    out.append(" npe");
                } catch (ArrayIndexOutOfBoundsException e) {
                    out.append(" oob");
                }
                out.append('/').append(java.util.Arrays.toString(into).replace(" ", ""));
            }
        for (int k = 0; k < 3; k++) {
            double[][] a = grid(5, 5);
            for (int i = 0; i < 5; i++)
                a[i][i] += 20 - i * 7;
            if (k == 1)
                a[3] = new double[4];                     // a short row met by the update
            if (k == 2)
                a[4] = null;
            try {
                out.append(" elim ").append(eliminate(a)).append(':').append(gridSum(a));
            } catch (NullPointerException e) {
                out.append(" npe:").append(gridSum(a));
            } catch (ArrayIndexOutOfBoundsException e) {
                out.append(" oob:").append(gridSum(a));
            }
        }
        final int MAX = Integer.MAX_VALUE, MIN = Integer.MIN_VALUE;
        int[][] bounds = {{0, 4}, {MAX - 2, MAX}, {MIN, MIN + 4}, {MAX, MIN + 3}, {MAX - 1, MIN + 2}, {MIN, MIN + 5},
                          {MAX - 3, MIN}, {-2, 3}};
        for (int[] b : bounds) {
            try {
                out.append(' ').append(shifted(m, b[0], b[1]));
            } catch (ArrayIndexOutOfBoundsException e) {
                out.append("oob");
            }
        }
        System.out.println(out);
    }

    public static void main(String[] args) {
        int[] a = new int[100];
        for (int i = 0; i < a.length; i++)
            a[i] = i * 3 - 50;
        for (int r = 0; r < 3; r++) {
            System.out.println("sum " + sum(a));
            System.out.println("sumRange " + sumRange(a, 10, 90) + " " + sumRange(a, 0, 0));
            try {
                System.out.println("sumRange " + sumRange(a, 50, 101));
            } catch (ArrayIndexOutOfBoundsException e) {
                System.out.println("sumRange out of bounds");
            }
            int[] b = new int[100];
            copy(a, b, 100);
            System.out.println("copy " + sum(b));
            try {
                copy(a, new int[10], 20);
            } catch (ArrayIndexOutOfBoundsException e) {
                System.out.println("copy out of bounds");
            }
            double[] x = new double[50], y = new double[50];
            for (int i = 0; i < 50; i++) {
                x[i] = i * 0.5;
                y[i] = 2.0 - i;
            }
            System.out.println("dot " + dot(x, y));
            int[] c = new int[16];
            int[] guard = new int[16];
            System.out.println("storeStep " + storeStep(c, 0, 1, 16) + " " + storeStep(c, 15, -1, 16));
            System.out.println("storeStep wrap " + storeStep(c, 2, 0x40000000, 8));
            System.out.println("storeStep wrap2 " + storeStep(c, 1, 0x7fffffff, 4));
            int g = 0;
            for (int i = 0; i < 16; i++)
                g += guard[i];
            System.out.println("guard " + g + " c " + sum(c));
            System.out.println("find " + find(a, 49) + " " + find(a, 50));
            int[][] m = new int[5][];
            for (int i = 0; i < 5; i++) {
                m[i] = new int[i + 2];
                for (int j = 0; j < m[i].length; j++)
                    m[i][j] = i - j;
            }
            System.out.println("nested " + nested(m));
            System.out.println("imperfect " + imperfect(1, 4) + " " + imperfect(-3, 7));
            int[] four = {1, 2, 3, 4};
            System.out.println("imperfect " + imperfectTested(four, 5, 4) + " " + imperfectTested(four, 3, 0));
            try {
                System.out.println("imperfect " + imperfectTested(four, 3, 5));
            } catch (ArrayIndexOutOfBoundsException e) {
                System.out.println("imperfect out of bounds");
            }
            edges(a);
            rows();
            fields();
            stores();
            lookups();
            pads();
            regions();
            rowNests();
        }
    }
}
