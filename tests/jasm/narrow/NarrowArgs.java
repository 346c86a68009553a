// Parameters declared boolean, byte, char or short that are given ints out
// of their range: javac compiles the methods named name$T with int
// parameters, and tests/jasm/gen_narrow_args.py retypes them (and the calls)
// to the letters after the $.  Locals and the operand stack hold such values
// as ints, so 1000 passed for a boolean stays 1000 in the callee: a loop up
// to it runs 1000 times, a comparison or a shift sees all of it, and only a
// cast or a store into a narrow array cuts it down.  Each method runs
// interpreted and compiled (called directly, and from callers it may be
// inlined into).
public class NarrowArgs {
    // Loops up to the parameter.
    static double count$Z(int n) {
        double d = 0;
        for (int i = 0; i < n; i++)
            d += 1;
        return d;
    }
    static double count$B(int n) { double d = 0; for (int i = 0; i < n; i++) d += 1; return d; }
    static double count$C(int n) { double d = 0; for (int i = 0; i < n; i++) d += 1; return d; }
    static double count$S(int n) { double d = 0; for (int i = 0; i < n; i++) d += 1; return d; }

    // Comparisons a value of the declared type could not pass.
    static int above$Z(int v) { return v > 1 ? 1 : 0; }
    static int above$B(int v) { return v > 127 ? 1 : 0; }
    static int below$C(int v) { return v < 0 ? 1 : 0; }
    static int above$C(int v) { return v > 65535 ? 1 : 0; }
    static int above$S(int v) { return v > 32767 ? 1 : 0; }

    // The boolean idioms: !b, b ? 1 : 0, b & 1, b ^ 1.
    static int not$Z(int v) { return v == 0 ? 1 : 0; }
    static int truth$Z(int v) { return v != 0 ? 1 : 0; }
    static int low$Z(int v) { return v & 1; }
    static int flip$Z(int v) { return v ^ 1; }
    static int same$Z(int v) { return v; }
    static int sum$ZZ(int a, int b) { return a + b; }

    // Shifts that a narrow value would leave 0 or -1.
    static int high$B(int v) { return v >> 8; }
    static int high$C(int v) { return v >>> 16; }
    static int high$S(int v) { return v >> 16; }

    // Casts and stores into narrow arrays cut the value down.
    static int cast$B(int v) { return (byte) v; }
    static int cast$C(int v) { return (char) v; }
    static int cast$S(int v) { return (short) v; }
    static int castToByte$C(int v) { return (byte) v; }
    static int store$B(int v) { byte[] a = new byte[1]; a[0] = (byte) v; return a[0]; }
    static int store$C(int v) { char[] a = new char[1]; a[0] = (char) v; return a[0]; }

    // A boolean parameter kept in a local and compared after a loop.
    static int carried$Z(int v) {
        int w = v;
        int s = 0;
        for (int i = 0; i < 3; i++)
            s += w;
        return s == 3 ? -1 : s;
    }

    // Callers that pass ints; each callee may be inlined into them.
    static String row(int z, int b, int c, int s) {
        return count$Z(z) + " " + count$B(b) + " " + count$C(c) + " " + count$S(s)
            + " | " + above$Z(z) + above$B(b) + below$C(c) + above$C(c) + above$S(s)
            + " | " + not$Z(z) + " " + truth$Z(z) + " " + low$Z(z) + " " + flip$Z(z) + " " + same$Z(z)
            + " " + sum$ZZ(z, z)
            + " | " + high$B(b) + " " + high$C(c) + " " + high$S(s)
            + " | " + cast$B(b) + " " + cast$C(c) + " " + cast$S(s) + " " + castToByte$C(c)
            + " " + store$B(b) + " " + store$C(c)
            + " | " + carried$Z(z);
    }

    // The same results folded into a number, for the many rounds.
    static long fold(int z, int b, int c, int s) {
        // The loops up to a char or short run long: row() gives them the
        // full values once the methods are compiled.
        long h = (long) (count$Z(z) + 3 * count$B(b) + 5 * count$C(c & 0x3ff) + 7 * count$S(s & 0x3ff));
        h = h * 31 + above$Z(z) + 2 * above$B(b) + 4 * below$C(c) + 8 * above$C(c) + 16 * above$S(s);
        h = h * 31 + not$Z(z) + 3 * truth$Z(z) + 5 * low$Z(z) + 7 * flip$Z(z) + 11 * same$Z(z) + 13 * sum$ZZ(z, z);
        h = h * 31 + high$B(b) + 3 * high$C(c) + 5 * high$S(s);
        h = h * 31 + cast$B(b) + 3 * cast$C(c) + 5 * cast$S(s) + 7 * castToByte$C(c) + 11 * store$B(b)
            + 13 * store$C(c);
        return h * 31 + carried$Z(z);
    }

    public static void main(String[] args) {
        int[][] cases = {
            {0, 0, 0, 0},
            {1, -128, 65535, -32768},
            {1000, 300, 70000, 70000},
            {-1, -129, -1, -40000},
            {257, 255, 0x12345, 0x12345},
        };
        for (int[] c : cases)
            System.out.println(row(c[0], c[1], c[2], c[3]));
        // Enough rounds for every method to be called more often than the
        // default threshold; every round must fold to what the first one did.
        long[] first = new long[cases.length];
        boolean[] told = new boolean[cases.length];
        for (int round = 0; round < 450; round++)
            for (int i = 0; i < cases.length; i++) {
                int[] c = cases[i];
                long h = fold(c[0], c[1], c[2], c[3]);
                if (round == 0) {
                    first[i] = h;
                } else if (h != first[i] && !told[i]) {
                    System.out.println("round " + round + " case " + i + ": " + h + " not " + first[i]);
                    told[i] = true;
                }
            }
        for (int[] c : cases)
            System.out.println(row(c[0], c[1], c[2], c[3]));
        for (int i = 0; i < cases.length; i++)
            System.out.println(first[i]);
    }
}
