// Classes that cannot be loaded, reached from compiled code: Gone.class is
// deleted and Bad.class truncated after compiling, so that new, instanceof,
// checkcast, a static call and a static field naming either class raise
// NoClassDefFoundError or ClassFormatError, every time they are reached, and
// the program goes on.  A virtual or interface call, a field load or a field
// store through a null reference of such a class raises the class's error
// too: the method or field is resolved before the reference is tested
// (`onNull`); the class Fails, whose static initializer throws, raises
// ExceptionInInitializerError once and NoClassDefFoundError after; the
// present class Here raises NullPointerException.  Each access is made in the compiled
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

    // Accesses through null references (and the failing initializer).
    static Gone gone;
    static Bad bad;
    static GoneFace face;
    static Here here;
    static int nGoneCall() { return gone.v(); }
    static int nGoneLoad() { return gone.y; }
    static int nGoneStore() { gone.y = 1; return 0; }
    static int nBadCall() { return bad.v(); }
    static int nBadLoad() { return bad.y; }
    static int nBadStore() { bad.y = 1; return 0; }
    static int nFaceCall() { return face.w(); }
    static int nGoneConst() { Gone n = null; return n.y; }
    static int nHereCall() { return here.v(); }
    static int nHereLoad() { return here.y; }
    static int nHereStore() { here.y = 1; return 0; }
    static int nFailsCall() { return Fails.f(); }
    static int nFailsField() { return Fails.x; }
    static int nFailsNew() { return new Fails().y; }

    static final String[] ON_NULL = {"missing virtual call", "missing getfield", "missing putfield",
        "malformed virtual call", "malformed getfield", "malformed putfield", "missing interface call",
        "missing getfield through null constant", "present virtual call", "present getfield", "present putfield",
        "initializer static call", "initializer static field", "initializer new"};

    static int nullAccess(int which) {
        switch (which) {
            case 0: return nGoneCall();
            case 1: return nGoneLoad();
            case 2: return nGoneStore();
            case 3: return nBadCall();
            case 4: return nBadLoad();
            case 5: return nBadStore();
            case 6: return nFaceCall();
            case 7: return nGoneConst();
            case 8: return nHereCall();
            case 9: return nHereLoad();
            case 10: return nHereStore();
            case 11: return nFailsCall();
            case 12: return nFailsField();
            default: return nFailsNew();
        }
    }

    // The accesses in the compiled method itself.
    static int nullDirect(int which) {
        switch (which) {
            case 0: return gone.v();
            case 1: return gone.y;
            case 2: gone.y = 1; return 0;
            case 3: return bad.v();
            case 4: return bad.y;
            case 5: bad.y = 1; return 0;
            case 6: return face.w();
            case 7: { Gone n = null; return n.y; }
            case 8: return here.v();
            case 9: return here.y;
            case 10: here.y = 1; return 0;
            case 11: return Fails.f();
            case 12: return Fails.x;
            default: return new Fails().y;
        }
    }

    static String onNull(int which, boolean direct) {
        try {
            return "no error " + (direct ? nullDirect(which) : nullAccess(which));
        } catch (Throwable e) {
            return e.getClass().getName();
        }
    }

    // A long loop that reaches its access through null on its last iteration.
    static String lateNull(int which, int n) {
        int s = 0;
        try {
            for (int i = 0; i < n; i++) {
                s += i & 3;
                if (i == n - 1)
                    s += nullAccess(which);
            }
            return "no error " + s;
        } catch (Throwable e) {
            return e.getClass().getName() + " " + s;
        }
    }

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
        for (int round = 1; round <= 2; round++)
            for (int i = 0; i < ON_NULL.length; i++)
                System.out.println(round + " " + ON_NULL[i] + ": " + onNull(i, true) + " / " + onNull(i, false));
        for (int i = 0; i < ON_NULL.length; i++)
            System.out.println("late " + ON_NULL[i] + ": " + lateNull(i, 30000));
        System.out.println("still working: " + direct(99).length() + " " + new Object().equals(nothing));
    }
}
