// Stack traces taken in code that runs out of a method inlined into a
// compiled caller: class initialisers run by a `new`, a static call, a
// static field read and a static field write, one and two inlined calls
// deep; the same class first touched by either of two inlined methods; an
// initialiser that fails; and exceptions the run time raises in inlined code
// (null checks are left out: a dereference of another inlined method may do
// them).  Every driver is warmed with the access skipped, so that it is
// compiled (and its callees inlined) before the access first runs.  A trace
// must name each inlined method between the access and the compiled method,
// as the interpreter's trace names their frames.
public class InlinedInitFrames {
    static void p(String s) { System.out.println(s); }

    // "$NewOne.<clinit>, .newOne, .driveNewOne, .main": this program's
    // frames of the trace, newest first, with repeats counted.
    static String frames(Throwable t) {
        StackTraceElement[] st = t.getStackTrace();
        StringBuilder sb = new StringBuilder();
        String last = null;
        int run = 0;
        for (int i = 0; i <= st.length; i++) {
            String m = null;
            if (i < st.length) {
                String c = st[i].getClassName();
                if (!c.startsWith("InlinedInitFrames"))
                    continue;
                m = c.substring("InlinedInitFrames".length()) + "." + st[i].getMethodName();
            }
            if (m != null && m.equals(last)) {
                run++;
                continue;
            }
            if (last != null) {
                if (sb.length() > 0)
                    sb.append(", ");
                sb.append(last);
                if (run > 1)
                    sb.append(" x").append(run);
            }
            last = m;
            run = 1;
        }
        return sb.toString();
    }

    static final int WARM = 3000;

    // Each holder is first touched by exactly one access below.
    static class NewOne {
        static Throwable made = new Throwable();
        int x = 1;
    }
    static class NewTwo {
        static Throwable made = new Throwable();
        int x = 2;
    }
    static class CallOne {
        static Throwable made = new Throwable();
        static int twice(int v) { return 2 * v; }
    }
    static class CallTwo {
        static Throwable made = new Throwable();
        static int twice(int v) { return 2 * v; }
    }
    static class GetOne {
        static Throwable made = new Throwable();
        static int value = 3;
    }
    static class GetTwo {
        static Throwable made = new Throwable();
        static int value = 4;
    }
    static class PutOne {
        static Throwable made = new Throwable();
        static int value;
    }
    static class PutTwo {
        static Throwable made = new Throwable();
        static int value;
    }
    static class Shared {
        static Throwable made = new Throwable();
        static int value = 6;
    }
    static class EveryPass {
        static Throwable made = new Throwable();
        static int value = 9;
    }
    static class Bad {
        static int value = Integer.parseInt("not a number");
    }

    // One inlined call deep.
    static int newOne() { return new NewOne().x; }
    static int callOne() { return CallOne.twice(5); }
    static int getOne() { return GetOne.value; }
    static void putOne(int v) { PutOne.value = v; }

    // Two inlined calls deep.
    static int newTwoInner() { return new NewTwo().x; }
    static int newTwo() { return newTwoInner() + 10; }
    static int callTwoInner() { return CallTwo.twice(6); }
    static int callTwo() { return callTwoInner() + 10; }
    static int getTwoInner() { return GetTwo.value; }
    static int getTwo() { return getTwoInner() + 10; }
    static void putTwoInner(int v) { PutTwo.value = v; }
    static void putTwo(int v) { putTwoInner(v + 10); }

    static int driveNewOne(boolean go) { return go ? newOne() : 0; }
    static int driveCallOne(boolean go) { return go ? callOne() : 0; }
    static int driveGetOne(boolean go) { return go ? getOne() : 0; }
    static int drivePutOne(boolean go) {
        if (go)
            putOne(7);
        return go ? 1 : 0;
    }
    static int driveNewTwo(boolean go) { return go ? newTwo() : 0; }
    static int driveCallTwo(boolean go) { return go ? callTwo() : 0; }
    static int driveGetTwo(boolean go) { return go ? getTwo() : 0; }
    static int drivePutTwo(boolean go) {
        if (go)
            putTwo(8);
        return go ? 1 : 0;
    }

    // Two inlined methods read the same class; the first one run
    // initialises it.
    static int sharedA() { return Shared.value + 1; }
    static int sharedB() { return Shared.value + 100; }
    static int driveShared(int which) {
        if (which == 1)
            return sharedA();
        if (which == 2)
            return sharedB();
        return 0;
    }

    // Read in every pass of the loop: the first pass initialises the class.
    static int everyPass(int i) { return EveryPass.value + i; }

    static int badInner() { return Bad.value; }
    static int driveBad(boolean go) { return go ? badInner() : 0; }

    // Exceptions the run time raises in inlined code: through a raise path
    // (a bounds check, a division by a constant 0, a failed cast) or by a
    // fault (an idiv by a register holding 0).
    static int element(int[] a, int i) { return a[i]; }
    static int quotient(int a, int b) { return a / b; }
    static String asString(Object o) { return (String) o; }
    static int zero, two = 2;
    static Object plainObject = new Object();
    // Kinds 0-2 raise on constants, 3-5 on values read from fields.
    static int driveRaise(int kind, boolean go) {
        if (!go)
            return 0;
        switch (kind) {
        case 0: return element(new int[2], 2);
        case 1: return quotient(1, 0);
        case 2: return asString(new Object()).length();
        case 3: return element(new int[2], two);
        case 4: return quotient(1, zero);
        default: return asString(plainObject).length();
        }
    }

    public static void main(String[] args) {
        int sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += driveNewOne(i == WARM - 1);
        p("new one deep " + sum + ": " + frames(NewOne.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += driveNewTwo(i == WARM - 1);
        p("new two deep " + sum + ": " + frames(NewTwo.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += driveCallOne(i == WARM - 1);
        p("static call one deep " + sum + ": " + frames(CallOne.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += driveCallTwo(i == WARM - 1);
        p("static call two deep " + sum + ": " + frames(CallTwo.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += driveGetOne(i == WARM - 1);
        p("get one deep " + sum + ": " + frames(GetOne.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += driveGetTwo(i == WARM - 1);
        p("get two deep " + sum + ": " + frames(GetTwo.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += drivePutOne(i == WARM - 1);
        p("put one deep " + sum + " " + PutOne.value + ": " + frames(PutOne.made));
        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += drivePutTwo(i == WARM - 1);
        p("put two deep " + sum + " " + PutTwo.value + ": " + frames(PutTwo.made));

        // Calls in a try range stay calls: driveShared is compiled on its
        // own, with both readers inlined into it.
        sum = 0;
        for (int i = 0; i < WARM; i++) {
            try {
                sum += driveShared(i == WARM - 1 ? 1 : 0);
            } catch (RuntimeException e) {
                p("unexpected " + e);
            }
        }
        sum += driveShared(2);
        p("shared " + sum + ": " + frames(Shared.made));

        sum = 0;
        for (int i = 0; i < WARM; i++)
            sum += everyPass(i);
        p("every pass " + sum + ": " + frames(EveryPass.made));

        for (int round = 0; round < 2; round++) {
            try {
                sum = 0;
                for (int i = 0; i < WARM; i++)
                    sum += driveBad(i == WARM - 1);
                p("bad " + sum);
            } catch (Error e) {
                p(e.getClass().getName() + ": " + frames(e));
            }
        }

        for (int kind = 0; kind < 6; kind++) {
            try {
                sum = 0;
                for (int i = 0; i < WARM; i++)
                    sum += driveRaise(kind, i == WARM - 1);
                p("raise " + kind + " " + sum);
            } catch (RuntimeException e) {
                p(e.getClass().getName() + ": " + frames(e));
            }
        }
    }
}
