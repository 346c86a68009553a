// SyncVirtual: synchronized methods reached by virtual calls, inlined behind
// a class-hierarchy guard (add, ping; add's guard is patched when Late,
// which overrides it, is loaded) or a compare with a guessed target (get,
// which Other overrides).  The monitor is held in the body (ping notifies)
// and released after it on the inlined and on the fall-back path, and two
// threads counting through the guarded body lose no update.
public class SyncVirtual {
    static void p(String s) { System.out.println(s); }

    static class Acc {
        int n;
        synchronized int add(int k) { n += k; return n; }
        synchronized void ping() { notifyAll(); n++; }
    }

    static class Late extends Acc {
        synchronized int add(int k) { n += 2 * k; return n; }
    }

    static class Base {
        int n;
        synchronized int get(int k) { n += k; return n; }
    }

    static class Other extends Base {
        synchronized int get(int k) { n -= k; return n; }
    }

    // A monitor still held by this thread lets wait() through.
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

    static int adds(Acc a, int count) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            s += a.add(i & 7);
            a.ping();
        }
        return s;
    }

    static int gets(Base[] b, int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += b[i % b.length].get(i & 3);
        return s;
    }

    public static void main(String[] args) throws Exception {
        Acc a = new Acc();
        for (int r = 0; r < 3; r++)
            p("adds " + adds(a, 3000) + " " + held(a));
        Base b = new Base();
        Base other = new Other();
        Base[] mostly = {b, b, b, other};
        for (int r = 0; r < 3; r++)
            p("gets " + gets(mostly, 3000) + " " + held(b) + " " + held(other));
        Acc late = (Acc) Class.forName("SyncVirtual$Late").newInstance();
        p("late " + adds(late, 3000) + " " + adds(a, 3000) + " " + held(late) + " " + held(a));

        final Acc shared = new Acc();
        Thread[] ts = new Thread[2];
        for (int t = 0; t < ts.length; t++) {
            ts[t] = new Thread() {
                public void run() {
                    for (int r = 0; r < 20; r++)
                        adds(shared, 5000);
                }
            };
            ts[t].start();
        }
        for (int t = 0; t < ts.length; t++)
            ts[t].join();
        p("threads " + shared.add(0) + " " + held(shared));
    }
}
