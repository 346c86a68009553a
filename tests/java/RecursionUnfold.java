// Self-recursive methods whose non-tail calls get a copy of the method's
// body (the call jumps into the copy; the copy's own calls stay calls):
// values of every return type pending on the operand stack under the call,
// a call on this, tail calls inside the unfolded body, implicit tree walks,
// an exception from the deepest level (its trace must keep every frame) and
// a recursion too deep for the stack (StackOverflowError, then the program
// goes on).  tests/tools/check_recursion_history.sh checks which methods
// were unfolded.
public class RecursionUnfold {
    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    static long lfib(int n) { return n < 2 ? n : lfib(n - 1) + lfib(n - 2) + 0x100000000L; }

    static float ffib(int n) { return n < 2 ? 1.5f : ffib(n - 1) * 0.5f + ffib(n - 2); }

    // A double pending under the call, an int argument computed from two
    // parameters.
    static double mix(int n, int k) { return n < 2 ? k : 0.5 * mix(n - 1, k + n) - mix(n - 2, k - 1) / 4; }

    // The outer call is a tail call (a jump), the inner one unfolded; the
    // copy's tail call loops inside the copy.
    static int ack(int m, int n) {
        if (m == 0) return n + 1;
        if (n == 0) return ack(m - 1, 1);
        return ack(m - 1, ack(m, n - 1));
    }

    // Implicit binary trees: node i has children 2i+1 and 2i+2.
    static int sumHeap(int i, int n) { return i >= n ? 0 : i + sumHeap(2 * i + 1, n) + sumHeap(2 * i + 2, n); }

    static int height(int i, int n) {
        if (i >= n) return 0;
        int l = height(2 * i + 1, n), r = height(2 * i + 2, n);
        return 1 + (l > r ? l : r);
    }

    // Leaves of a complete tree of the given depth, counted as a long.
    static long leaves(int depth, long acc) {
        if (depth == 0) return acc + 1;
        long left = leaves(depth - 1, acc);
        return leaves(depth - 1, left);
    }

    // A call on this (bound directly: the method is private).
    private int ways(int n, int step) { return n <= 1 ? 1 : ways(n - 1, step) + ways(n - step, step); }

    // Divides by k at the deepest level: the trace of the ArithmeticException
    // must show every level of the recursion.
    static int boom(int n, int k) { return n == 0 ? 1 / k : boom(n - 1, k) + boom(n - 1, k); }

    // Every other call goes deeper without end.
    static int bottomless(int n) { return n < 0 ? 0 : bottomless(n + 1) + (n > 2000000000 ? bottomless(n + 2) : 1); }

    // A base case that lies below any stack's reach.
    static int tooDeep(int n) { return n == 0 ? 0 : tooDeep(n - 1) + tooDeep(0) + 1; }

    static String frames(Throwable t) {
        StackTraceElement[] st = t.getStackTrace();
        StringBuilder sb = new StringBuilder();
        String last = null;
        int run = 0;
        for (int i = 0; i <= st.length; i++) {
            String m = null;
            if (i < st.length) {
                if (!st[i].getClassName().equals("RecursionUnfold"))
                    continue;
                m = st[i].getMethodName();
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

    public static void main(String[] args) {
        RecursionUnfold r = new RecursionUnfold();
        for (int round = 0; round < 3; round++) {
            System.out.println("round " + round);
            System.out.println(" fib " + fib(18 + round) + " lfib " + lfib(15 + round) + " ffib " + ffib(12 + round));
            System.out.println(" mix " + mix(12 + round, round));
            System.out.println(" ack " + ack(2, 3 + round) + " " + ack(3, 2 + round));
            System.out.println(" sumHeap " + sumHeap(0, 100 + round) + " height " + height(0, 100 + round)
                               + " leaves " + leaves(10 + round, round));
            System.out.println(" ways " + r.ways(20 + round, 2) + " " + r.ways(20 + round, 3));
            for (int k = 0; k < 2; k++) {
                try {
                    System.out.println(" boom " + boom(3 + round, k));
                } catch (ArithmeticException e) {
                    System.out.println(" boom threw: " + frames(e));
                }
            }
            try {
                System.out.println(" bottomless returned " + bottomless(0));
            } catch (StackOverflowError e) {
                System.out.println(" bottomless: StackOverflowError");
            }
            try {
                System.out.println(" tooDeep returned " + tooDeep(50000000));
            } catch (StackOverflowError e) {
                System.out.println(" tooDeep: StackOverflowError");
            }
            System.out.println(" after " + fib(10 + round));
        }
    }
}
