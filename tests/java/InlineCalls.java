// Small static, private and final callees in hot loops: nesting, long and
// double arguments and results, many arguments, loops in callees, throwing
// callees (the trace must name the inlined frames), null receivers, class
// initialisation triggered by an inlined call, deep recursion.
public class InlineCalls {
    private int field = 3;
    static int sq(int x) { return x * x; }
    static int sumsq(int a, int b) { return sq(a) + sq(b); }
    static int deep1(int x) { return deep2(x) + 1; }
    static int deep2(int x) { return deep3(x) + 1; }
    static int deep3(int x) { return deep4(x) + 1; }
    static int deep4(int x) { return deep5(x) + 1; }
    static int deep5(int x) { return deep6(x) + 1; }
    static int deep6(int x) { return x + 1; }
    static long mixl(long a, int b, long c) { return a * b - c; }
    static double mixd(double a, float b, double c) { return a * b + c; }
    static int many(int a, long b, int c, double d, int e, float f, int g, Object h) {
        return a + (int) b + c + (int) d + e + (int) f + g + (h == null ? 0 : 1);
    }
    static int loopy(int n) { int s = 0; for (int i = 0; i < n; i++) s += i; return s; }
    private int getField() { return field; }
    final int twice() { return getField() * 2; }
    static int divide(int a, int b) { return a / b; }
    static int thrower(int x) { if (x > 5) throw new IllegalStateException("x=" + x); return x; }
    static int middle(int x) { return thrower(x) + 1; }
    static int recurse(int n) { return n == 0 ? 0 : 1 + recurse(n - 1); }
    static int fieldOf(InlineCalls o) { return o.twice(); }
    static class Late {
        static int value;
        static { System.out.println("Late initialised"); value = 42; }
        static int get() { return value; }
    }

    // The frames of a trace without line numbers (compiled frames have none).
    static void trace(Throwable e) {
        StackTraceElement[] t = e.getStackTrace();
        for (int i = 0; i < t.length; i++)
            System.out.println("  " + t[i].getClassName() + "." + t[i].getMethodName());
    }

    public static void main(String[] args) {
        for (int round = 0; round < 3; round++) {
            int s = 0;
            long l = 0;
            double d = 0;
            InlineCalls me = new InlineCalls();
            for (int i = 0; i < 1000; i++) {
                s += sumsq(i, i + 1);
                s += deep1(i);
                l += mixl(i, i, 7L);
                d += mixd(i, 0.5f, 1.25);
                s += many(i, 2L, 3, 4.5, 5, 6.5f, 7, me);
                s += loopy(i & 15);
                s += me.twice();
            }
            System.out.println(s + " " + l + " " + d);
            try {
                System.out.println(divide(10, round - 1));
            } catch (ArithmeticException e) {
                System.out.println("caught " + e);
            }
            try {
                System.out.println(middle(round + 4));
            } catch (IllegalStateException e) {
                System.out.println("caught " + e.getMessage());
                trace(e);
            }
            try {
                System.out.println(fieldOf(round == 1 ? null : me));
            } catch (NullPointerException e) {
                System.out.println("npe");
                trace(e);
            }
            System.out.println("before");
            if (round == 2)
                System.out.println(Late.get());
        }
        try {
            System.out.println(recurse(1000000));
        } catch (StackOverflowError e) {
            System.out.println("overflow");
        }
    }
}
