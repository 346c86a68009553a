// Loops that store an element twice, the second time through an index
// written as (i - 1) + 1 or (i - 2) + 2: once i - 1 is shared with the load
// before it, the second index is that value plus a constant, and the
// element access may add the constant in its address, reading the shared
// value after the last quadruple that names it.  Each case prints the
// array, so a store through a stale index shows.
public class FoldedIndexSpill {
    static void storeTwice(long[] a, int n) {
        for (int i = 1; i < n; i++) {
            a[i] = a[i - 1] + 5;
            a[i - 1 + 1] = a[i] * 2;
        }
    }

    static void storeTwiceInt(int[] a, int n) {
        for (int i = 1; i < n; i++) {
            a[i] = a[i - 1] + 3;
            a[i - 1 + 1] = a[i] * 3;
        }
    }

    // Two steps back; the second store goes to the element the first read
    // skipped over.
    static void storeAhead(long[] a, int n) {
        for (int i = 2; i < n; i++) {
            a[i] = a[i - 2] - 7;
            a[i - 2 + 1] = a[i] ^ 0x55;
        }
    }

    static void print(String label, long[] a) {
        StringBuilder sb = new StringBuilder(label);
        for (int i = 0; i < a.length; i++) sb.append(' ').append(a[i]);
        System.out.println(sb);
    }

    static void print(String label, int[] a) {
        StringBuilder sb = new StringBuilder(label);
        for (int i = 0; i < a.length; i++) sb.append(' ').append(a[i]);
        System.out.println(sb);
    }

    public static void main(String[] args) {
        int[] sizes = {7, 1, 2, 12};
        for (int round = 0; round < 3; round++) {
            for (int k = 0; k < sizes.length; k++) {
                int n = sizes[k];
                long[] a = new long[n];
                storeTwice(a, n);
                print("long " + n + ":", a);
                int[] b = new int[n];
                b[0] = round;
                storeTwiceInt(b, n);
                print("int " + n + ":", b);
                long[] c = new long[n];
                for (int i = 0; i < n; i++) c[i] = i * 100 + round;
                storeAhead(c, n);
                print("ahead " + n + ":", c);
            }
        }
        // A shorter count than the array: the loop stops inside it.
        long[] a = new long[9];
        storeTwice(a, 5);
        print("partial:", a);
        try {
            storeTwice(null, 3);
            System.out.println("no exception");
        } catch (NullPointerException e) {
            System.out.println("null array: NullPointerException");
        }
    }
}
