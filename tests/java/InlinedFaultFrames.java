// Stack traces of the exceptions that compiled code raises implicitly inside
// a method inlined into its caller: a null receiver's field read and field
// write, a null array's element and length, an index out of bounds, a
// division by zero (a register divisor and a constant one, int and long)
// and a failed cast, each one and two inlined calls deep, null constants
// passed to an inlined method, a null receiver of an inlined call (its
// check belongs to the caller, not to the first access of the callee), field
// reads that an addition, subtraction or compare may read from memory, and
// double and float field accesses (x87 loads and stores).
// Every driver is warmed with a sound argument, so that it is compiled (and
// its callees inlined) before the faulting one comes.  A trace must name
// each inlined method, then its callers, as the interpreter's does.
public class InlinedFaultFrames {
    static void p(String s) { System.out.println(s); }

    // "java.lang.NullPointerException: readV <- drive <- run": this
    // program's frames of the trace, newest first, up to the driver's caller
    // (compiled frames carry no line number).
    static String frames(Throwable t) {
        StringBuilder sb = new StringBuilder(t.getClass().getName());
        sb.append(':');
        StackTraceElement[] st = t.getStackTrace();
        for (int i = 0; i < st.length; i++) {
            if (!st[i].getClassName().startsWith("InlinedFaultFrames"))
                continue;
            sb.append(i == 0 ? " " : " <- ").append(st[i].getMethodName());
            if (st[i].getMethodName().equals("run"))
                break;
        }
        return sb.toString();
    }

    static class Box {
        int v = 3;
        double d = 0.5;
        float f = 1.5f;
        Box next;
        int get() { return v + 1; }
        void set(int x) { v = x + 1; }
    }

    // A final class: its methods are inlined without a guard, behind a
    // check of the receiver alone.
    static final class Final {
        static boolean flag;
        int v = 1;
        int triple() { return v * 3; }
        int pastBranch() {
            if (flag)
                return v + 2;
            return v * 3;
        }
    }

    // One inlined call deep.
    static int readV(Box b) { return b.v; }
    static void writeV(Box b, int x) { b.v = x; }
    static int element(int[] a, int i) { return a[i]; }
    static int length(int[] a) { return a.length; }
    static int quotient(int a, int b) { return a / b; }
    static int byZero(int a) { return a / 0; }
    static int remainder(int a, int b) { return a % b; }
    static long longQuotient(long a, long b) { return a / b; }
    static String asString(Object o) { return (String) o; }
    static int getThrough(Box b) { return b.get(); }
    // The field's load may be folded into the addition.
    static int addV(Box b, int k) { int t = k * 3; return t + b.v; }
    static void store(int[] a, int k) { a[1] = k; }
    // Updates in place and a compare that may read the field from memory.
    static int addInPlace(Box b, int k) { int t = k * 3; t += b.v; return t; }
    static int subInPlace(Box b, int k) { int t = k ^ 5; t -= b.v; return t * 2; }
    static int compareV(Box b, int k) { int t = k * 3; if (t > b.v) return 1; return 0; }
    // x87 field accesses.
    static double addD(Box b, int k) { double t = k * 0.5; t += b.d; return t; }
    static void putF(Box b, int k) { b.f = k * 0.25f; }

    // Two inlined calls deep: the outer one does some work of its own on
    // another line before and after the inner call.
    static int readTwo(Box b, int k) {
        int r = k * 2;
        r += readV(b);
        return r;
    }
    static void writeTwo(Box b, int x) {
        int y = x + 1;
        writeV(b, y);
    }
    static int elementTwo(int[] a, int i) {
        int j = i + 0;
        return element(a, j) + 1;
    }
    static int quotientTwo(int a, int b) {
        int c = a + 1;
        return quotient(c, b) + 1;
    }
    static int nextV(Box b) {
        Box n = b.next;
        return readV(n);
    }
    static int castTwo(Object o) {
        String s = asString(o);
        return s.length();
    }
    static int getThroughTwo(Box b) {
        int k = 1;
        return getThrough(b) + k;
    }

    static final Box box = new Box();
    static final Box chain = new Box();
    static { chain.next = box; }
    static final Final plain = new Final();
    static final int[] four = new int[4];
    static int zero = 0, one = 1;
    static long longZero = 0;
    static final Object text = "text";

    // Each case is one driver: `bad` chooses the faulting argument.
    static int drive(int kind, boolean bad) {
        Box b = bad ? null : box;
        int[] a = bad ? null : four;
        int i = bad ? 4 : 1;
        int d = bad ? zero : one;
        switch (kind) {
        case 0: return readV(b);
        case 1: writeV(b, 5); return 0;
        case 2: return element(a, 1);
        case 3: return length(a);
        case 4: return element(four, i);
        case 5: return quotient(7, d);
        case 6: return bad ? byZero(7) : 1;
        case 7: return remainder(7, d);
        case 8: return (int) longQuotient(7, bad ? longZero : 1);
        case 9: return asString(bad ? new Object() : text).length();
        case 10: return b.get();
        case 11: b.set(2); return 0;
        case 12: return getThrough(b);
        case 13: return readTwo(b, 2);
        case 14: writeTwo(b, 5); return 0;
        case 15: return elementTwo(a, 1);
        case 16: return elementTwo(four, i);
        case 17: return quotientTwo(7, d);
        case 18: return nextV(bad ? box : chain);
        case 19: return castTwo(bad ? new Object() : text);
        case 20: return getThroughTwo(b);
        case 21: return addV(b, i);
        case 22: store(a, i); return 0;
        // A constant null argument: the check becomes an unconditional raise.
        // (HotSpot's optimizing compiler throws a preallocated exception with
        // no trace for case 23: its expected line is the interpreter's.)
        case 23: return bad ? length(null) : 1;
        case 24: return bad ? getThrough(null) : 1;
        case 25: if (bad) writeTwo(null, 1); return 1;
        case 26: return (bad ? null : plain).triple();
        case 27: return (bad ? null : plain).pastBranch();
        case 28: return addInPlace(b, i);
        case 29: return subInPlace(b, i);
        case 30: return compareV(b, i);
        case 31: return (int) addD(b, i);
        default: putF(b, i); return 0;
        }
    }

    static final int KINDS = 33, WARM = 3000;

    static String run(int kind) {
        int sum = 0;
        try {
            for (int i = 0; i < WARM; i++)
                sum += drive(kind, i == WARM - 1);
            return "no exception " + sum;
        } catch (RuntimeException e) {
            return frames(e);
        }
    }

    public static void main(String[] args) {
        box.next = null;
        for (int kind = 0; kind < KINDS; kind++)
            p(kind + " " + run(kind));
    }
}
