// Loops entered from the interpreter at their test, which the compiler moves
// to the bottom: the transfer resumes at the copy of the test left in front
// of the loop.  What is known of a local on the way into the loop holds
// there only if the loop cannot have changed it since.  Each method but
// `nest` changes the local its loop test reads in the first iteration,
// before the first backward branch hands the frame over (the counters
// start at a parameter, so that the test in front of the loop cannot fold
// to true); `nest` keeps its constants for the whole run, and they stay
// known.
public class XferLoopFacts {
    static int nest(int n) {
        int per = 5, mod = 1000, k = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < per; j++)
                k += (i * 7 + j * 131) % mod;
        return k;
    }

    static int writtenInLoop(int from, int n) {
        int lim = 1, s = 0;
        for (int i = from; i < lim; i++) {
            s += i;
            lim = n;
        }
        return s;
    }

    static int parameter(int from, int p, int n) {
        p = 1;
        int s = 0;
        for (int i = from; i < p; i++) {
            s += i;
            p = n;
        }
        return s;
    }

    // The loop's store into `step` is read by nothing the compiled loop
    // runs, but the interpreter made it before handing over.
    static int copyOfOverwritten(int from, int n) {
        int step = n / 2;
        int x = step, s = 0;
        for (int i = from; i < x; i++) {
            s += i;
            step = i;
        }
        return s;
    }

    static int onePath(int from, int n, boolean flag) {
        int c = 1, s = 0;
        if (flag)
            c = n;
        for (int i = from; i < c; i++)
            s += i;
        return s;
    }

    // The inner loop runs no iteration while i is 0, so the first backward
    // branch is the outer one.
    static int outerWrites(int from, int n) {
        int lim = 1, s = 0;
        for (int i = from; i < lim; i++) {
            for (int j = 0; j < i; j++)
                s += j;
            lim = n;
        }
        return s;
    }

    public static void main(String[] args) {
        for (int r = 0; r < 2; r++) {
            System.out.println(nest(50) + " " + writtenInLoop(0, 100) + " " + parameter(0, 7, 100));
            System.out.println(copyOfOverwritten(0, 100) + " " + onePath(0, 100, true) + " " + onePath(0, 100, false));
            System.out.println(outerWrites(0, 30));
        }
    }
}
