// Loops whose back branch needs the register state of the loop head set up
// again between the compare and the jump: the head expects a constant (the
// value of `on & false`) cached in a register, and the reconciliation loaded
// it with xor r,r after the compare, so the jump read xor's flags and the
// innermost loop ran once.  The shapes vary the loop kinds and bounds, the
// counter's type and the handlers around the inner loops.  Every count below
// is fixed by the loop bounds alone.
public class LoopBackFlags {
    boolean on = false;
    int count = 0;

    static void nop() {}

    // for { do { if (false) else try { do { try-catch; for } } finally } }
    void nested() {
        for (int i = 0; i < 5; i++) {
            count++;
            int j = 0;
            do {
                if (on & false) {
                    on = true;
                } else {
                    try {
                        int k = 0;
                        do {
                            try {
                                nop();
                            } catch (RuntimeException e) {
                                count *= 3;
                            }
                            for (int m = 0; m < 5; m++) count++;
                        } while (++k < 5);
                    } finally {
                        nop();
                    }
                }
            } while (++j < 5);
        }
    }

    // Counters from -1.
    void fromMinusOne() {
        for (int i = 0; i < 5; i++) {
            count++;
            int j = -1;
            do {
                if (on & false) {
                    on = true;
                } else {
                    try {
                        int k = -1;
                        do {
                            try { nop(); } catch (RuntimeException e) { count *= 3; }
                            for (int m = -1; m < 4; m++) count++;
                        } while (++k < 4);
                    } finally {
                        nop();
                    }
                }
            } while (++j < 4);
        }
    }

    // A long innermost counter: the long compare and its branch.
    void longInner() {
        for (int i = 0; i < 5; i++) {
            count++;
            int j = 0;
            do {
                if (on & false) {
                    on = true;
                } else {
                    try {
                        int k = 0;
                        do {
                            try { nop(); } catch (RuntimeException e) { count *= 3; }
                            for (long m = 0; m < 5; m++) count++;
                        } while (++k < 5);
                    } finally {
                        nop();
                    }
                }
            } while (++j < 5);
        }
    }

    // Counting down to a bound of -1.
    void countDown() {
        for (int i = 0; i < 5; i++) {
            count++;
            int j = 0;
            do {
                if (on & false) {
                    on = true;
                } else {
                    try {
                        int k = 0;
                        do {
                            try { nop(); } catch (RuntimeException e) { count *= 3; }
                            for (int m = 4; m > -1; m--) count++;
                        } while (++k < 5);
                    } finally {
                        nop();
                    }
                }
            } while (++j < 5);
        }
    }

    // A catch instead of the finally.
    void catchOnly() {
        for (int i = 0; i < 5; i++) {
            count++;
            int j = 0;
            do {
                if (on & false) {
                    on = true;
                } else {
                    try {
                        int k = 0;
                        do {
                            try { nop(); } catch (RuntimeException x) { count *= 3; }
                            for (int m = 0; m < 5; m++) count++;
                        } while (++k < 5);
                    } catch (Error x) {
                        count = -1;
                    }
                }
            } while (++j < 5);
        }
    }

    // The flag in a local, a sum in a local, an inner != bound.
    int localSum(int n) {
        int s = 0;
        boolean on = this.on;
        for (int i = 0; i < n; i++) {
            int j = 0;
            do {
                if (on & false) {
                    on = true;
                } else {
                    try {
                        int k = -1;
                        do {
                            try { nop(); } catch (RuntimeException x) { s *= 3; }
                            for (int m = 0; m != 3; m++) s += k;
                        } while (++k < 3);
                    } finally {
                        nop();
                    }
                }
            } while (++j < 2);
        }
        return s;
    }

    public static void main(String[] args) {
        long total = 0;
        for (int rep = 0; rep < 2500; rep++) {
            LoopBackFlags t = new LoopBackFlags();
            t.nested();
            t.fromMinusOne();
            t.longInner();
            t.countDown();
            t.catchOnly();
            total += t.count + t.localSum(3);
        }
        LoopBackFlags t = new LoopBackFlags();
        t.nested();
        System.out.println("nested " + t.count);
        t = new LoopBackFlags();
        t.fromMinusOne();
        System.out.println("fromMinusOne " + t.count);
        t = new LoopBackFlags();
        t.longInner();
        System.out.println("longInner " + t.count);
        t = new LoopBackFlags();
        t.countDown();
        System.out.println("countDown " + t.count);
        t = new LoopBackFlags();
        t.catchOnly();
        System.out.println("catchOnly " + t.count);
        System.out.println("localSum " + t.localSum(3));
        System.out.println("total " + total);
    }
}
