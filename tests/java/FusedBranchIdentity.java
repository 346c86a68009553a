// An operation whose second operand leaves the first as it was (x & -1,
// x + 0, x - 0, x | 0, x ^ 0) fused with the branch on its result: the
// branch must test the result, not the flags of whatever came before.  The
// neutral operand is a local, so that it stays one until code generation
// when constant folding is off, and x dies at the test, so that the
// operation updates it in place.
public class FusedBranchIdentity {
    static int and_ne(int x) { int k = -1; if ((x & k) != 0) return 1; return 0; }
    static int and_eq(int x) { int k = -1; if ((x & k) == 0) return 1; return 0; }
    static int and_lt(int x) { int k = -1; if ((x & k) < 0) return 1; return 0; }
    static int and_ge(int x) { int k = -1; if ((x & k) >= 0) return 1; return 0; }
    static int and_gt(int x) { int k = -1; if ((x & k) > 0) return 1; return 0; }
    static int and_le(int x) { int k = -1; if ((x & k) <= 0) return 1; return 0; }
    static int add_ne(int x) { int k = 0; if ((x + k) != 0) return 1; return 0; }
    static int add_eq(int x) { int k = 0; if ((x + k) == 0) return 1; return 0; }
    static int add_lt(int x) { int k = 0; if ((x + k) < 0) return 1; return 0; }
    static int add_ge(int x) { int k = 0; if ((x + k) >= 0) return 1; return 0; }
    static int add_gt(int x) { int k = 0; if ((x + k) > 0) return 1; return 0; }
    static int add_le(int x) { int k = 0; if ((x + k) <= 0) return 1; return 0; }
    static int sub_ne(int x) { int k = 0; if ((x - k) != 0) return 1; return 0; }
    static int sub_eq(int x) { int k = 0; if ((x - k) == 0) return 1; return 0; }
    static int sub_lt(int x) { int k = 0; if ((x - k) < 0) return 1; return 0; }
    static int sub_ge(int x) { int k = 0; if ((x - k) >= 0) return 1; return 0; }
    static int sub_gt(int x) { int k = 0; if ((x - k) > 0) return 1; return 0; }
    static int sub_le(int x) { int k = 0; if ((x - k) <= 0) return 1; return 0; }
    static int or_ne(int x) { int k = 0; if ((x | k) != 0) return 1; return 0; }
    static int or_eq(int x) { int k = 0; if ((x | k) == 0) return 1; return 0; }
    static int or_lt(int x) { int k = 0; if ((x | k) < 0) return 1; return 0; }
    static int or_ge(int x) { int k = 0; if ((x | k) >= 0) return 1; return 0; }
    static int or_gt(int x) { int k = 0; if ((x | k) > 0) return 1; return 0; }
    static int or_le(int x) { int k = 0; if ((x | k) <= 0) return 1; return 0; }
    static int xor_ne(int x) { int k = 0; if ((x ^ k) != 0) return 1; return 0; }
    static int xor_eq(int x) { int k = 0; if ((x ^ k) == 0) return 1; return 0; }
    static int xor_lt(int x) { int k = 0; if ((x ^ k) < 0) return 1; return 0; }
    static int xor_ge(int x) { int k = 0; if ((x ^ k) >= 0) return 1; return 0; }
    static int xor_gt(int x) { int k = 0; if ((x ^ k) > 0) return 1; return 0; }
    static int xor_le(int x) { int k = 0; if ((x ^ k) <= 0) return 1; return 0; }
    // The same in a loop: the element is updated in place and branched on.
    static int count(int[] v) {
        int m = -1, z = 0, n = 0;
        for (int i = 0; i < v.length; i++) {
            int x = v[i];
            x = x & m;
            if (x != 0) n++;
            x = x + z;
            if (x < 0) n += 10;
            x = x ^ z;
            if (x == 0) n += 100;
        }
        return n;
    }
    public static void main(String[] args) {
        int[] xs = {0, 1, -1, 2, Integer.MIN_VALUE, Integer.MAX_VALUE};
        for (int x : xs) {
            StringBuilder b = new StringBuilder().append(x);
            b.append(' ').append(and_ne(x)).append(and_eq(x)).append(and_lt(x)).append(and_ge(x)).append(and_gt(x)).append(and_le(x));
            b.append(' ').append(add_ne(x)).append(add_eq(x)).append(add_lt(x)).append(add_ge(x)).append(add_gt(x)).append(add_le(x));
            b.append(' ').append(sub_ne(x)).append(sub_eq(x)).append(sub_lt(x)).append(sub_ge(x)).append(sub_gt(x)).append(sub_le(x));
            b.append(' ').append(or_ne(x)).append(or_eq(x)).append(or_lt(x)).append(or_ge(x)).append(or_gt(x)).append(or_le(x));
            b.append(' ').append(xor_ne(x)).append(xor_eq(x)).append(xor_lt(x)).append(xor_ge(x)).append(xor_gt(x)).append(xor_le(x));
            System.out.println(b);
        }
        System.out.println(count(xs));
    }
}
