// Loops whose bodies hold try/catch/finally, continued in compiled code
// through the interpreter's loop transfer inside the finally's inner loop.
// At that point a slot javac reuses holds a float that is never read again
// (the finally's `old`, elsewhere the caught exception): the transfer must
// not carry it into the frame slot the compiled code gave to a live local
// (`this`, the loop counter), or the call after the loop finds `this`
// broken and the loop counter never reaches its limit.
public class XferFinally {
    interface Tag {
    }

    class Base {
        int share() {
            return -828245117 / count;
        }
    }

    class Probe extends Base implements Tag {
        int share() {
            return super.share() + (on ? -369719565 : Integer.sum(count, Math.subtractExact(Math.floorDiv(count, -440445573), grid[0][6])));
        }

        int test() {
            return Double.isNaN(--level) ? -20267705 : 107889774;
        }
    }

    Base base = new Probe();
    Probe probe = new Probe();
    boolean on;
    int count;
    long bits;
    float f;
    double level;
    int[][] grid = new int[22][22];

    // The call after the loop reads a field through `this`.
    long finallyCall() {
        on = true;
        for (int k = 0; k < 22; k++) {
            bits >>>= on ? bits : Math.multiplyExact(486520701L, -1400314414L);
            try {
                bits >>>= (long) f;
            } catch (IllegalArgumentException e) {
            } finally {
                float old = f--;
                if (on) {
                    int j = -1;
                    while (++j < 22) {
                    }
                }
            }
        }
        return probe.test();
    }

    // The same with a nest in the finally: the transfer comes sooner.
    long finallyNest() {
        on = true;
        for (int k = 0; k < 22; k++) {
            bits >>>= on ? bits : Math.multiplyExact(486520701L, -1400314414L);
            try {
                bits >>>= (long) f;
            } catch (IllegalArgumentException e) {
            } finally {
                float old = f--;
                if (on) {
                    int j = -1;
                    while (++j < 22) {
                        int m = -1;
                        while (++m < 22) {
                        }
                    }
                }
            }
        }
        return probe.test();
    }

    // Nested try/finally around the loop, two catch clauses with loops and a
    // switch, a finally with a nest or a loop of virtual calls.
    long nestedFinally() {
        try {
            try {
                bits -= -Long.min(~(-403930009L ^ 61117294L), -1949920304L | 197440874L);
                on |= this instanceof XferFinally;
                for (int i0 = 0; i0 < grid.length; i0++) {
                    bits >>>= ((on ? on : true) ? true : false) ? bits : Math.multiplyExact(486520701L, -1400314414L);
                    {
                        int i1 = -1;
                        while (++i1 < 22) {
                            f += f - (float) Float.valueOf(Float.MIN_NORMAL);
                        }
                    }
                    try {
                        bits >>>= Math.min((long) +f, Long.MAX_VALUE);
                    } catch (IllegalStateException e0) {
                        if (on) {
                            int i1 = 0;
                            do {
                                int i2 = 0;
                                do {
                                    int i3 = 0;
                                } while (++i2 < 5);
                            } while (++i1 < 22);
                        }
                    } catch (IllegalArgumentException e2) {
                        switch (i0) {
                        default:
                            level = (double) (int) Integer.valueOf(count);
                        }
                    } finally {
                        float old = f--;
                        if ((this instanceof XferFinally) & on) {
                            int i1 = -1;
                            while (++i1 < 22) {
                                int i2 = -1;
                                while (++i2 < 22) {
                                }
                            }
                        } else {
                            for (int i1 = grid.length - 1; i1 >= 0; i1--) {
                                count *= count / base.share();
                            }
                        }
                    }
                }
            } finally {
                on ^= on;
            }
        } finally {
            count &= count & count;
        }
        return probe.test();
    }

    static void report(String name, XferFinally t, long r) {
        System.out.println(name + " r=" + r + " bits=" + t.bits + " f=" + t.f + " count=" + t.count
                           + " level=" + t.level + " on=" + t.on);
    }

    public static void main(String[] args) {
        XferFinally a = new XferFinally();
        report("finallyCall", a, a.finallyCall());
        XferFinally b = new XferFinally();
        report("finallyNest", b, b.finallyNest());
        XferFinally c = new XferFinally();
        report("nestedFinally", c, c.nestedFinally());
    }
}
