// Bound checks that every path from a block's end makes first anyway move
// up to that end, so that the checks further on go.  Each case must raise exactly what the interpreter raises, at the
// same point: the same exception, and no side effect lost or added.  Every
// case runs often enough to be compiled under the default threshold, and
// prints only in the last round.
public class PlacedChecks {
    static int sink;
    static int[] field = new int[10];

    // One arm reads a[i] and falls into the join, which reads it again: one
    // check at the branch serves both paths.
    static int joined(int[] a, int i, boolean f) {
        int s = 1;
        if (f)
            s += a[i];
        s += a[i] * 3;
        return s;
    }

    // a[i] first, a[i + 1] in both arms: a[i + 1] is checked before the
    // branch.
    static int widenedFirst(int[] a, int i, int k) {
        int x = a[i];
        int y;
        if (x > k)
            y = a[i + 1] + 1;
        else
            y = a[i + 1] - 1;
        return x + y;
    }

    // Constant indexes: a[3] in both arms, checked before the branch.
    static int constants(int[] a, boolean f) {
        int x = a.length;
        if (f)
            x += a[3] * 2;
        else
            x -= a[3];
        return x;
    }

    // Arms that begin with different checks: nothing is placed, and the
    // index reported is the one the path taken fails first.
    static int different(int[] a, int i, boolean f) {
        int x = a[i];
        if (f)
            x += a[i + 2] + a[i + 1];
        else
            x += a[i + 1];
        return x;
    }

    // The check of the loop body's join is made before the branch on b[k].
    static int loopJoin(int[] a, int[] b, int n) {
        int s = 0;
        for (int k = 0; k < n; k++) {
            if (b[k] > 2)
                s += a[k];
            s ^= a[k];
        }
        return s;
    }

    // The array is replaced in one arm: the join's check is its own.
    static int reassigned(int[] a, int[] b, int i, boolean f) {
        int x = a[i];
        if (f)
            a = b;
        return x + a[i + 1];
    }

    // A call that may replace the array the field holds: the check after it
    // reads the field again and checks on its own.
    static int afterCall(int i, boolean f) {
        int x = field[i];
        if (f)
            shrink();
        return x + field[i + 1];
    }

    static void shrink() {
        field = new int[3];
    }

    // One arm writes a field before the join reads a[i]: the index
    // exception must come after the write.
    static int storeFirst(int[] a, int i, boolean f) {
        int s = 0;
        if (f)
            sink = 7;
        else
            s = a[i];
        s += a[i];
        return s;
    }

    static void expect(String what, int which, boolean print) {
        int[] a = new int[10];
        int[] b = new int[10];
        for (int k = 0; k < a.length; k++) {
            a[k] = k + 1;
            b[k] = k;
        }
        int[] small = {4, 5};
        field = a;
        sink = 0;
        String r;
        try {
            int v;
            switch (which) {
            case 0: v = joined(a, 9, true); break;
            case 1: v = joined(a, 10, true); break;
            case 2: v = joined(a, -1, false); break;
            case 3: v = joined(a, Integer.MAX_VALUE, true); break;
            case 4: v = joined(a, Integer.MIN_VALUE, false); break;
            case 5: v = joined(null, 0, true); break;
            case 6: v = widenedFirst(a, 8, 0); break;
            case 7: v = widenedFirst(a, 9, 0); break;
            case 8: v = widenedFirst(a, -1, 0); break;
            case 9: v = widenedFirst(a, Integer.MAX_VALUE, 0); break;
            case 10: v = widenedFirst(null, 1, 0); break;
            case 11: v = constants(a, false); break;
            case 12: v = constants(small, true); break;
            case 13: v = constants(new int[4], false); break;
            case 14: v = constants(new int[0], true); break;
            case 15: v = loopJoin(a, b, 10); break;
            case 16: v = loopJoin(a, b, 11); break;
            case 17: v = loopJoin(small, b, 4); break;
            case 18: v = reassigned(a, b, 8, true); break;
            case 19: v = reassigned(a, small, 0, true); break;
            case 20: v = reassigned(a, small, 1, true); break;
            case 21: v = reassigned(a, null, 1, true); break;
            case 22: v = afterCall(1, true); break;
            case 23: v = afterCall(2, true); break;
            case 24: v = afterCall(8, false); break;
            case 25: v = storeFirst(a, 10, true); break;
            case 26: v = storeFirst(a, 10, false); break;
            case 27: v = storeFirst(a, 9, true); break;
            case 28: v = different(a, 8, true); break;
            case 29: v = different(a, 9, false); break;
            default: v = constants(new int[4], true); break;
            }
            r = "" + v;
        } catch (ArrayIndexOutOfBoundsException e) {
            r = "AIOOBE " + e.getMessage();
        } catch (NullPointerException e) {
            r = "NPE";
        }
        if (print)
            System.out.println(what + ": " + r + " sink " + sink + " field " + field.length);
    }

    public static void main(String[] args) {
        String[] names = {"joined fits", "joined length", "joined -1", "joined MAX", "joined MIN", "joined null",
                          "widened fits", "widened length", "widened -1", "widened MAX", "widened null",
                          "constants fit", "constants short", "constants 5 of 4", "constants empty",
                          "loop fits", "loop length", "loop short", "reassigned fits", "reassigned short",
                          "reassigned past", "reassigned null", "call fits", "call shrank",
                          "no call", "store then raise", "no store, raise", "store, fits",
                          "different arms, far one", "different arms, near one", "constants 3 of 4"};
        for (int round = 0; round <= 2100; round++)
            for (int k = 0; k < names.length; k++)
                expect(names[k], k, round == 2100);
    }
}
