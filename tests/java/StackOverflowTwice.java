// Non-tail recursion overflows the stack again and again: each overflow must
// be raised as StackOverflowError and be catchable, however often it is
// provoked, whether the catching frame is the first one or a later one, a
// helper called many times (compiled early) or main, and on a second thread.
// A catch at the deepest level followed by a normal return must leave the
// guard armed for the next overflow too.  No depths are printed: they differ
// between modes.
public class StackOverflowTwice {
    static int depthOf(int n) {
        return 1 + depthOf(n + 1);
    }

    long wideDepth(long a, double b) {
        return 1 + wideDepth(a + 1, b * 0.5);
    }

    // Catches at every level, so the innermost frame with room catches.
    static int probe(int n) {
        try {
            return probe(n + 1);
        } catch (StackOverflowError e) {
            return n;
        }
    }

    // Catches in a frame of its own; called many times.
    static boolean provoke() {
        try {
            depthOf(0);
            return false;
        } catch (StackOverflowError e) {
            return true;
        }
    }

    // Rethrows through a finally block on the way out.
    static int cleanups;

    static int throughFinally(int n) {
        try {
            return 1 + throughFinally(n + 1);
        } finally {
            if (n == 0)
                cleanups++;
        }
    }

    static String rounds(String who) {
        StringBuilder sb = new StringBuilder(who);
        for (int round = 1; round <= 3; round++) {
            try {
                depthOf(0);
                sb.append(" none");
            } catch (StackOverflowError e) {
                sb.append(" caught").append(round);
            }
        }
        return sb.toString();
    }

    public static void main(String[] args) throws Exception {
        System.out.println(rounds("main:"));

        int helper = 0;
        for (int i = 0; i < 5; i++)
            if (provoke())
                helper++;
        System.out.println("helper frame caught " + helper + " of 5");

        int wide = 0;
        for (int i = 0; i < 3; i++) {
            try {
                new StackOverflowTwice().wideDepth(1L, 2.0);
            } catch (StackOverflowError e) {
                wide++;
            }
        }
        System.out.println("wide frames caught " + wide + " of 3");

        int deep = 0;
        for (int i = 0; i < 3; i++) {
            if (probe(0) > 100)
                deep++;
            if (provoke())
                deep++;
        }
        System.out.println("deepest-level catch then overflow again: " + deep + " of 6");

        int viaFinally = 0;
        for (int i = 0; i < 3; i++) {
            try {
                throughFinally(0);
            } catch (StackOverflowError e) {
                viaFinally++;
            }
        }
        System.out.println("through finally: caught " + viaFinally + " of 3, cleanups " + cleanups);

        final String[] result = new String[1];
        Thread t = new Thread() {
            public void run() {
                String r = rounds("thread:");
                r += provoke() ? " helper" : " no-helper";
                result[0] = r;
            }
        };
        t.start();
        t.join();
        System.out.println(result[0]);

        System.out.println(rounds("main again:"));
    }
}
