// Boolean negation of a local, x = !x and its written-out forms, over values
// taken as arguments, from fields and from array elements.  A "not" of a
// local that is known to hold 0 or 1 flips the low bit, in place in the
// local's frame slot when no register holds it (the loop below keeps more
// ints live than there are registers); a "not" of any other int must still
// give 1 for 0 and 0 for everything else (of 5 it is 0, never 4).
public class BoolFlips {
    static final int[] V = {0, 1, -1, 2, 5, -2, 0x7fff, 0x10000, Integer.MAX_VALUE, Integer.MIN_VALUE,
                            Integer.MIN_VALUE + 1};
    static boolean sf = true;
    boolean f;
    static boolean[] flags = {true, false, false, true, true};
    static int sink;

    // Two booleans toggled under conditions while six ints stay live: the
    // booleans are flipped where they live, in their frame slots.  An
    // argument may hold any int (a caller not compiled by javac can pass 5
    // for a boolean), so the two start from the constants 0 and 1.
    static int crowded(int[] a, int[] c, boolean b0, boolean d0) {
        boolean b = false, d = false;
        if (b0)
            b = true;
        if (d0)
            d = true;
        int s = 0, t = 0, u = 0, v = 0;
        for (int i = 0; i < a.length; i++) {
            s += a[i];
            t ^= c[i];
            u += s * t;
            v -= u;
            if (a[i] > 5)
                b = !b;
            if (c[i] < 0)
                d = !d;
        }
        sink = s + t + u + v;
        return (b ? 2 : 0) + (d ? 1 : 0);
    }

    // The three spellings javac gives different shapes: !b, b ? false : true,
    // b == false; the starting values from a field, an element, an argument.
    static int spellings(BoolFlips o, int k, boolean p, int n) {
        boolean x = o.f, y = flags[k], z = p;
        int r = 0;
        for (int i = 0; i < n; i++) {
            x = !x;
            y = y ? false : true;
            z = z == false;
            r = r * 8 + (x ? 4 : 0) + (y ? 2 : 0) + (z ? 1 : 0);
        }
        return r;
    }

    // An int that is not 0 or 1 at the loop head: its "not" is the
    // comparison with zero, whichever spelling.
    static int notOfInt(int v, int n) {
        int x = v, w = v;
        int r = 0;
        for (int i = 0; i < n; i++) {
            x = x != 0 ? 0 : 1;
            w = w == 0 ? 1 : 0;
            r = r * 4 + x * 2 + w;
        }
        return r * 31 + x + w;
    }

    // An int known to be 0 or 1 (a masked value): the low bit flipped.
    static int notOfMasked(int v, int n) {
        int x = v & 1;
        int r = 0;
        for (int i = 0; i < n; i++) {
            x = x != 0 ? 0 : 1;
            r = r * 2 + x;
        }
        return r;
    }

    // The static field flipped in a loop through a local, and a parameter
    // flipped in place.
    static boolean staticFlip(boolean p, int n) {
        boolean b = sf;
        for (int i = 0; i < n; i++) {
            b = !b;
            p = !p;
        }
        sf = b;
        return p;
    }

    public static void main(String[] args) {
        int[] a = {1, 6, 7, 9, 2, 6};
        int[] c = {6, -6, 1, -1, 8, Integer.MIN_VALUE};
        boolean[] tf = {false, true};
        for (boolean b0 : tf)
            for (boolean d0 : tf)
                System.out.println("crowded " + b0 + " " + d0 + " " + crowded(a, c, b0, d0) + " " + sink);
        System.out.println("crowded empty " + crowded(new int[0], new int[0], true, false));
        BoolFlips o = new BoolFlips();
        for (int k = 0; k < flags.length; k++) {
            o.f = (k & 1) != 0;
            for (int n = 0; n < 4; n++)
                System.out.println("spellings " + k + " " + n + " " + spellings(o, k, k > 2, n));
        }
        for (int v : V)
            for (int n = 0; n < 4; n++)
                System.out.println("notOfInt " + v + " " + n + " " + notOfInt(v, n) + " " + notOfMasked(v, n));
        for (int n = 0; n < 3; n++) {
            boolean p = staticFlip(n == 1, n);
            System.out.println("staticFlip " + n + " " + p + " " + sf);
        }
    }
}
