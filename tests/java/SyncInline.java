// SyncInline: synchronized methods with bound targets (final class, static,
// private) inlined into their callers' loops.  The inlined body must hold
// the monitor while it runs (notify inside it, two threads counting through
// it), release it on every way out (returns of each type, an exception
// thrown inside it, caught by the caller or further up), and leave stack
// traces as the calls would.  The methods run often enough before each
// check to be compiled with the monitor bodies inlined.
public class SyncInline {
    static void p(String s) { System.out.println(s); }

    static final class Cell {
        private int n;
        private long total;
        private double sum;

        synchronized int bump(int k) { n += k; return n; }
        synchronized long add(long v) { total += v; return total; }
        synchronized double mix(double d) { sum = sum * 0.5 + d; return sum; }
        synchronized void tick() { n++; }
        // Nested: the monitor is taken again by the same thread.
        synchronized int twice(int k) { return bump(k) + bump(k); }
        // Needs the monitor: notify raises without it.
        synchronized void ping() { notifyAll(); n++; }
        synchronized int check(int k) {
            if (k < 0)
                throw new IllegalArgumentException("negative " + k);
            n += k;
            return n;
        }
        synchronized int divide(int k) { return n / k; }
        synchronized int take(int k) {
            if (k > n)
                throw new IllegalStateException();
            n -= k;
            return n;
        }
    }

    static int counter;
    static synchronized int next() { return ++counter; }

    // A monitor still held by this thread lets wait() through; a released
    // one raises IllegalMonitorStateException.
    static String held(Object o) {
        try {
            o.wait(1);
            return "held";
        } catch (IllegalMonitorStateException e) {
            return "free";
        } catch (InterruptedException e) {
            return "interrupted";
        }
    }

    static int bumps(Cell c, int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += c.bump(i & 7);
        return s;
    }

    static long adds(Cell c, int count) {
        long s = 0;
        for (int i = 0; i < count; i++)
            s ^= c.add(i * 1000003L);
        return s;
    }

    static double mixes(Cell c, int count) {
        double s = 0;
        for (int i = 0; i < count; i++)
            s += c.mix(i * 0.25);
        return s;
    }

    static int ticksAndTwice(Cell c, int count) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            c.tick();
            s += c.twice(i & 3);
            c.ping();
        }
        return s;
    }

    static int statics(int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += next() & 15;
        return s;
    }

    // The exception leaves the inlined body and is caught here.
    static int checks(Cell c, int count, int bad) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            try {
                s += c.check(i == bad ? -i : 1);
            } catch (IllegalArgumentException e) {
                s += 1000;
                p("caught " + e.getMessage() + ", monitor " + held(c));
            }
        }
        return s;
    }

    // The exception leaves the inlined body and this method.
    static int divides(Cell c, int count, int zero) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += c.divide(i == zero ? 0 : 3);
        return s;
    }

    // Thrown inside the inlined body: the trace shows the inlined frame.
    static int takes(Cell c, int count, int big) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += c.take(i == big ? Integer.MAX_VALUE : 0);
        return s;
    }

    // Thrown inside the inlined body and caught in the same frame.
    static int takesCaught(Cell c, int count, int big) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            try {
                s += c.take(i == big ? Integer.MAX_VALUE : 0);
            } catch (IllegalStateException e) {
                s += 1000;
                p(" take caught at " + frames(e, 2) + ", monitor " + held(c));
            }
        }
        return s;
    }

    // A null receiver raises before the monitor would be taken.
    static int nulls(Cell[] cells, int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += cells[i % cells.length].bump(1);
        return s;
    }

    static String frames(Throwable t, int depth) {
        StringBuilder sb = new StringBuilder();
        StackTraceElement[] st = t.getStackTrace();
        for (int i = 0; i < st.length && i < depth; i++)
            sb.append(i == 0 ? "" : " < ").append(st[i].getMethodName());
        return sb.toString();
    }

    public static void main(String[] args) throws Exception {
        Cell c = new Cell();
        for (int round = 0; round < 3; round++) {
            p("round " + round);
            p(" bumps " + bumps(c, 3000) + " monitor " + held(c));
            p(" adds " + adds(c, 3000));
            p(" mixes " + mixes(c, 3000));
            p(" ticks " + ticksAndTwice(c, 3000) + " monitor " + held(c));
            p(" statics " + statics(3000) + " class monitor " + held(SyncInline.class));
            p(" checks " + checks(c, 3000, 2000 + round));
            // No trace: the trace of a fault raised in a compiled method
            // still lacks an interpreted caller's frame, and HotSpot leaves
            // out the trace of a division it has seen fail before.
            try {
                p(" divides " + divides(c, 3000, 2500 + round));
            } catch (ArithmeticException e) {
                p(" divides: " + e.getClass().getName() + ", monitor " + held(c));
            }
            try {
                p(" takes " + takes(c, 3000, 2700 + round));
            } catch (IllegalStateException e) {
                p(" takes: " + e.getClass().getName() + " at " + frames(e, 3) + ", monitor " + held(c));
            }
            p(" takesCaught " + takesCaught(c, 3000, 1500 + round) + " monitor " + held(c));
            Cell[] cells = {c, c, c, round == 2 ? null : c};
            try {
                p(" nulls " + nulls(cells, 3000));
            } catch (NullPointerException e) {
                p(" nulls: NullPointerException at " + frames(e, 1) + ", monitor " + held(c));
            }
        }

        // Two threads count through the inlined body: no increment is lost.
        final Cell shared = new Cell();
        Thread[] ts = new Thread[2];
        for (int t = 0; t < ts.length; t++) {
            ts[t] = new Thread() {
                public void run() {
                    for (int r = 0; r < 20; r++)
                        bumps(shared, 5000);
                }
            };
            ts[t].start();
        }
        for (int t = 0; t < ts.length; t++)
            ts[t].join();
        p("threads " + shared.bump(0) + " monitor " + held(shared));
    }
}
