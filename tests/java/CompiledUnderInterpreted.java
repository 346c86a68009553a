// Stack traces of exceptions raised in a compiled method whose caller is an
// interpreter frame: by a hardware fault (a null field read, the length of
// a null array, an int division by zero), by a run-time check (an array
// bound, a cast, a long division by zero) and by an explicit throw.  The
// raising methods are warmed past the compile threshold; the callers run
// once or a few times, so that at a threshold of 2000 they stay interpreted.
// Each exception is caught in its interpreted caller and, through a
// finally, further up; a last case runs interpreted -> compiled ->
// interpreted -> compiled.  A trace must name every caller frame, as the
// interpreter's trace does.  Calls that may raise a null pointer exception
// stand in try ranges, so that at threshold 0 they stay calls (a null check
// in inlined code would not name the inlined method); the other kinds are
// also raised under a caller without handlers.
public class CompiledUnderInterpreted {
    static void p(String s) { System.out.println(s); }

    // ".raise, .callerCatch, .main": this program's frames of the trace,
    // newest first.
    static String frames(Throwable t) {
        StringBuilder sb = new StringBuilder();
        for (StackTraceElement e : t.getStackTrace()) {
            String c = e.getClassName();
            if (!c.startsWith("CompiledUnderInterpreted"))
                continue;
            if (sb.length() > 0)
                sb.append(", ");
            sb.append(c.substring("CompiledUnderInterpreted".length())).append('.').append(e.getMethodName());
        }
        return sb.toString();
    }

    static final int WARM = 3000;
    static final int KINDS = 7;
    static final String[] NAMES = {
        "null field", "null array", "int division", "array bound", "cast", "long division", "throw",
    };

    static class Node {
        int value = 1;
    }

    static Node goodNode = new Node();
    static int[] goodArray = new int[3];
    static Object goodObject = "text";

    // Raises when `bad`: kinds 0-2 by a fault, 3-5 by a run-time check, 6
    // by a throw.
    static int raise(int kind, boolean bad) {
        Node n = bad ? null : goodNode;
        int[] a = bad ? null : goodArray;
        int zero = bad ? 0 : 1;
        switch (kind) {
        case 0: return n.value;
        case 1: return a.length;
        case 2: return 7 / zero;
        case 3: return goodArray[bad ? 3 : 2];
        case 4: return ((String) (bad ? new Object() : goodObject)).length();
        case 5: return (int) (7L / (long) zero);
        default:
            if (bad)
                throw new IllegalStateException("thrown");
            return 6;
        }
    }

    // Interpreted callers.
    static int callerCatch(int kind) {
        try {
            return raise(kind, true);
        } catch (RuntimeException e) {
            p("caught in caller, " + NAMES[kind] + ": " + e.getClass().getName() + ": " + frames(e));
            return -1;
        }
    }

    static int finallies;

    static int callerPass(int kind) {
        try {
            return raise(kind, true);
        } finally {
            finallies++;
        }
    }

    static int outer(int kind) {
        return callerPass(kind) + 1;
    }

    static int callerPlain(int kind) {
        return raise(kind, true);
    }

    // The chain: `middle` is compiled, `inner` stays interpreted (its
    // handler keeps it a call).
    static int inner(int kind) {
        try {
            return raise(kind, true);
        } catch (NumberFormatException e) {
            return -2;
        }
    }

    static int middle(int kind, boolean go) {
        if (!go)
            return kind;
        try {
            return inner(kind) + 1;
        } finally {
            finallies++;
        }
    }

    static int chain(int kind) {
        return middle(kind, true);
    }

    public static void main(String[] args) {
        int sum = 0;
        for (int i = 0; i < WARM; i++)
            for (int kind = 0; kind < KINDS; kind++)
                sum += raise(kind, false) + middle(kind, false);
        p("warm " + sum);
        for (int kind = 0; kind < KINDS; kind++)
            callerCatch(kind);
        for (int kind = 0; kind < KINDS; kind++) {
            try {
                outer(kind);
            } catch (RuntimeException e) {
                p("caught further up, " + NAMES[kind] + ": " + e.getClass().getName() + ": " + frames(e));
            }
        }
        for (int kind = 2; kind < KINDS; kind++) {
            try {
                callerPlain(kind);
            } catch (RuntimeException e) {
                p("caught without handlers in caller, " + NAMES[kind] + ": " + e.getClass().getName() + ": " + frames(e));
            }
        }
        for (int kind = 0; kind < KINDS; kind++) {
            try {
                chain(kind);
            } catch (RuntimeException e) {
                p("chain, " + NAMES[kind] + ": " + e.getClass().getName() + ": " + frames(e));
            }
        }
        p("finallies " + finallies);
    }
}
