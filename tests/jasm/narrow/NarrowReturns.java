// Methods declared to return boolean, byte, char or short that return ints
// out of that range: javac compiles the methods named name$P_R as returning
// int, and tests/jasm/gen_narrow_args.py retypes the return to the letter R
// (the parameters to the letters P).  The bytecode returns the int as it is,
// so the ireturn itself must cut it down: a boolean keeps bit 0, a byte or
// short sign-extends its low 8 or 16 bits, a char zero-extends its low 16
// bits.  Each shape runs interpreted and compiled, called and inlined: an
// argument returned, constants (iconst, bipush, sipush, ldc), getters of
// wider fields and a converting getter (shapes a call may be expanded into),
// sums, several returns, a tail call and a recursion that adds to the
// callee's result at every level.
public class NarrowReturns {
    static int wide;
    int field;
    double real;

    static int ret$I_Z(int v) { return v; }
    static int ret$I_B(int v) { return v; }
    static int ret$I_C(int v) { return v; }
    static int ret$I_S(int v) { return v; }

    static int two$_Z() { return 2; }
    static int five$_Z() { return 5; }
    static int big$_B() { return 200; }
    static int neg$_C() { return -1; }
    static int ldc$_C() { return 0x12345; }
    static int ldc$_S() { return 40000; }
    static int one$_S() { return 1; }

    static int wide$_B() { return wide; }
    int field$_Z() { return field; }
    int field$_C() { return field; }
    int real$_S() { return (int) real; }

    static int sum$II_B(int a, int b) { return a + b; }
    static int pick$I_S(int v) {
        if (v > 0)
            return v * 3;
        return v - 70000;
    }
    int virt$I_C(int v) { return v + 1; }

    // A tail call: the loop it may become returns the last level's value cut down.
    static int tail$I_Z(int n) {
        if (n <= 1)
            return n + 2;
        return tail$I_Z(n - 2);
    }
    // Every level cuts the sum down before the caller adds to it.
    static int depth$I_B(int n) { return n == 0 ? 300 : depth$I_B(n - 1) + 100; }

    static String row(int v) {
        NarrowReturns o = new NarrowReturns();
        wide = v;
        o.field = v;
        o.real = v + 0.5;
        int flag = ret$I_Z(v) != 0 ? 7 : 9;
        return ret$I_Z(v) + " " + ret$I_B(v) + " " + ret$I_C(v) + " " + ret$I_S(v) + " " + flag + " | "
            + wide$_B() + " " + o.field$_Z() + " " + o.field$_C() + " " + o.real$_S() + " | "
            + sum$II_B(v, 100) + " " + pick$I_S(v) + " " + o.virt$I_C(v) + " | "
            + tail$I_Z(v & 15) + " " + depth$I_B(v & 7);
    }

    static String constants() {
        return two$_Z() + " " + five$_Z() + " " + big$_B() + " " + neg$_C() + " " + ldc$_C() + " " + ldc$_S() + " "
            + one$_S() + " " + (two$_Z() + five$_Z() * 2 + big$_B() * 3);
    }

    public static void main(String[] args) {
        int[] cases = {0, 1, 2, -1, 255, 300, 65535, 70000, -40000, 0x12345};
        System.out.println(constants());
        for (int c : cases)
            System.out.println(row(c));
        // Enough rounds for every method to be called more often than the
        // default threshold; every round must give what the first one did.
        String[] first = new String[cases.length];
        boolean[] told = new boolean[cases.length];
        String k = constants();
        for (int round = 0; round < 450; round++) {
            if (!constants().equals(k) && !told[0])
                System.out.println("round " + round + " constants: " + constants());
            for (int i = 0; i < cases.length; i++) {
                String r = row(cases[i]);
                if (round == 0) {
                    first[i] = r;
                } else if (!r.equals(first[i]) && !told[i]) {
                    System.out.println("round " + round + " case " + i + ": " + r);
                    told[i] = true;
                }
            }
        }
        System.out.println(constants());
        for (int c : cases)
            System.out.println(row(c));
    }
}
