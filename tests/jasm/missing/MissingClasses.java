// Classes that cannot be loaded, reached from compiled code: Gone.class is
// deleted and Bad.class truncated after compiling, so that new, instanceof,
// checkcast, a static call and a static field naming either class raise
// NoClassDefFoundError or ClassFormatError, every time they are reached, and
// the program goes on.  (A virtual call on a null receiver of such a class is
// left out: compiled code raises NullPointerException there on the first
// execution, before the resolution error the interpreter raises.)  Each access is made in the compiled
// method itself, in a small helper it calls (a call in a try range stays a
// call) and in the same helper inlined into a method of its own (i0 .. i9),
// and in a loop whose access is reached only after its method
// entered compiled code by the loop transfer (`late`).  The compiler
// resolves what a method and its inlining candidates name before compiling;
// a class that fails to load there once took the VM down while the error's
// stack trace was built.
public class MissingClasses {
    static Object nothing;
    static Object some = "s";

    static int gNew() { return new Gone().y; }
    static boolean gInstanceof(Object o) { return o instanceof Gone; }
    static Object gCheckcast(Object o) { return (Gone) o; }
    static int gStatic() { return Gone.f(); }
    static int gField() { return Gone.x; }
    static int bNew() { return new Bad().y; }
    static boolean bInstanceof(Object o) { return o instanceof Bad; }
    static Object bCheckcast(Object o) { return (Bad) o; }
    static int bStatic() { return Bad.f(); }
    static int bField() { return Bad.x; }

    static final String[] WHAT = {"new", "instanceof", "checkcast", "static call", "static field"};

    // The accesses in the compiled method itself.
    static String direct(int which) {
        try {
            switch (which) {
                case 0: return "" + new Gone().y;
                case 1: return "" + (some instanceof Gone);
                case 2: return "" + (Gone) some;
                case 3: return "" + Gone.f();
                case 4: return "" + Gone.x;
                case 5: return "" + new Bad().y;
                case 6: return "" + (some instanceof Bad);
                case 7: return "" + (Bad) some;
                case 8: return "" + Bad.f();
                default: return "" + Bad.x;
            }
        } catch (LinkageError e) {
            return e.getClass().getName();
        } catch (RuntimeException e) {
            return "unexpected " + e.getClass().getName();
        }
    }

    // The helpers called from a try range: calls.
    static String called(int which) {
        try {
            switch (which) {
                case 0: return "" + gNew();
                case 1: return "" + gInstanceof(some);
                case 2: return "" + gCheckcast(some);
                case 3: return "" + gStatic();
                case 4: return "" + gField();
                case 5: return "" + bNew();
                case 6: return "" + bInstanceof(some);
                case 7: return "" + bCheckcast(some);
                case 8: return "" + bStatic();
                default: return "" + bField();
            }
        } catch (LinkageError e) {
            return e.getClass().getName();
        } catch (RuntimeException e) {
            return "unexpected " + e.getClass().getName();
        }
    }

    // Each helper inlined into a method of its own, called from a try range.
    static int i0() { return gNew(); }
    static boolean i1() { return gInstanceof(some); }
    static Object i2() { return gCheckcast(some); }
    static int i3() { return gStatic(); }
    static int i4() { return gField(); }
    static int i5() { return bNew(); }
    static boolean i6() { return bInstanceof(some); }
    static Object i7() { return bCheckcast(some); }
    static int i8() { return bStatic(); }
    static int i9() { return bField(); }

    static Object helpers(int which) {
        switch (which) {
            case 0: return i0();
            case 1: return i1();
            case 2: return i2();
            case 3: return i3();
            case 4: return i4();
            case 5: return i5();
            case 6: return i6();
            case 7: return i7();
            case 8: return i8();
            default: return i9();
        }
    }

    static String inlined(int which) {
        try {
            return "" + helpers(which);
        } catch (LinkageError e) {
            return e.getClass().getName();
        } catch (RuntimeException e) {
            return "unexpected " + e.getClass().getName();
        }
    }

    // A long loop that reaches its access on its last iteration only.
    static String late(int which, int n) {
        int s = 0;
        try {
            for (int i = 0; i < n; i++) {
                s += i & 3;
                if (i == n - 1)
                    s += String.valueOf(helpers(which)).length();
            }
            return "no error " + s;
        } catch (LinkageError e) {
            return e.getClass().getName() + " " + s;
        }
    }

    public static void main(String[] args) {
        for (int round = 1; round <= 2; round++) {
            for (int i = 0; i < 10; i++) {
                String what = (i < 5 ? "missing " : "malformed ") + WHAT[i % 5];
                System.out.println(round + " " + what + ": " + direct(i) + " / " + called(i) + " / " + inlined(i));
            }
        }
        for (int i = 0; i < 10; i++)
            System.out.println("late " + i + ": " + late(i, 30000));
        System.out.println("still working: " + direct(99).length() + " " + new Object().equals(nothing));
    }
}
