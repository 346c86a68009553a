// Two or more array accesses of one block whose bound checks the compiler
// may merge: when one fails, the exception must name the index of the first
// access that fails in program order, and what ran before it (a field store
// between two accesses) must have happened exactly as in the interpreter.
// Each shape runs often enough to be compiled under the default threshold
// with indexes that fit, then once over a table of lengths and indexes.
public class BoundIndexOrder {
    static int side;
    static int sink;

    static void call() { sink++; }

    static int constAscending(int[] a, int i) { return a[3] + a[5]; }
    static int constDescending(int[] a, int i) { return a[5] + a[3]; }
    static int constThree(int[] a, int i) { return a[1] + a[4] + a[2]; }
    static int varAscending(int[] a, int i) { return a[i] + a[i + 2]; }
    static int varDescending(int[] a, int i) { return a[i + 2] + a[i]; }
    static int varAdjacent(int[] a, int i) { return a[i] + a[i + 1]; }
    static int varThree(int[] a, int i) { return a[i] + a[i + 1] + a[i + 2]; }
    static int varGap(int[] a, int i) { return a[i] + a[i + 3] + a[i + 1]; }
    static int negative(int[] a, int i) { return a[i - 1] + a[i] + a[i - 2]; }

    // The load a[i] comes before the store's own check of a[i + 1].
    static int storeLoad(int[] a, int i) {
        a[i + 1] = a[i];
        a[i] = a[i + 2] + 1;
        return a[i + 1];
    }

    // A check of another array between the two checks of a.
    static int twoArrays(int[] a, int i) {
        int[] b = new int[3];
        return a[i] + b[i] + a[i + 1];
    }

    static int inLoop(int[] a, int i) {
        int s = 0;
        for (int k = 0; k < i; k++)
            s += a[k] + a[k + 2];
        return s;
    }

    // The field store between the accesses must happen when the first fits.
    static int storeBetween(int[] a, int i) {
        int s = a[i];
        side = s + 1;
        return s + a[i + 2];
    }

    // a[i] before the call proves i; the later pair may only be cut to its
    // other end.
    static int checkedBefore(int[] a, int i) {
        int s = a[i];
        call();
        return s + a[i] + a[i + 2];
    }

    static int incremented(int[] a, int i) {
        int s = a[i];
        i++;
        return s + a[i + 1];
    }

    static int run(int shape, int[] a, int i) {
        switch (shape) {
        case 0: return constAscending(a, i);
        case 1: return constDescending(a, i);
        case 2: return constThree(a, i);
        case 3: return varAscending(a, i);
        case 4: return varDescending(a, i);
        case 5: return varAdjacent(a, i);
        case 6: return varThree(a, i);
        case 7: return varGap(a, i);
        case 8: return negative(a, i);
        case 9: return storeLoad(a, i);
        case 10: return twoArrays(a, i);
        case 11: return inLoop(a, i);
        case 12: return storeBetween(a, i);
        case 13: return checkedBefore(a, i);
        default: return incremented(a, i);
        }
    }

    static final String[] NAMES = {"constAscending", "constDescending", "constThree", "varAscending",
                                   "varDescending", "varAdjacent", "varThree", "varGap", "negative",
                                   "storeLoad", "twoArrays", "inLoop", "storeBetween", "checkedBefore",
                                   "incremented"};

    static int[] filled(int n) {
        int[] a = new int[n];
        for (int k = 0; k < n; k++)
            a[k] = k * 10 + 1;
        return a;
    }

    public static void main(String[] args) {
        int[] warm = filled(8);
        for (int round = 0; round < 2100; round++)
            for (int shape = 0; shape < NAMES.length; shape++)
                sink += run(shape, warm, 2);
        int[] lengths = {0, 1, 2, 3, 4, 6};
        int[] indexes = {-2, -1, 0, 1, 2, 3, 4, 5};
        for (int shape = 0; shape < NAMES.length; shape++) {
            StringBuilder line = new StringBuilder(NAMES[shape]);
            for (int n : lengths) {
                line.append(" |").append(n).append(':');
                for (int i : indexes) {
                    side = -1;
                    String r;
                    try {
                        r = "=" + run(shape, filled(n), i);
                    } catch (ArrayIndexOutOfBoundsException e) {
                        r = "!" + e.getMessage();
                    }
                    line.append(' ').append(r);
                    if (side != -1)
                        line.append('s').append(side);
                }
            }
            System.out.println(line);
        }
        System.out.println("sink " + (sink != 0));
    }
}
