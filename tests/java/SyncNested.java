// Synchronized methods that call synchronized methods on the same object,
// all inlined: the inner regions lie wholly inside the outer one, whose
// monitor the thread already holds, so the compiler may drop the inner enters
// and exits.  Two threads count through the same objects; a lost update, a
// monitor left held or released too early shows in the totals or in wait().
public class SyncNested {
    static final class Acc {
        private int n;
        private long total;

        synchronized void inc() { n++; }
        synchronized void add(int k) { total += k; }
        // Two inner regions on this inside the outer one.
        synchronized int both(int k) {
            inc();
            add(k);
            return n;
        }
        // The inner region holds wait(): the monitor must still be held there.
        synchronized String held() {
            try {
                wait(1);
                return "held";
            } catch (IllegalMonitorStateException e) {
                return "free";
            } catch (InterruptedException e) {
                return "interrupted";
            }
        }
        synchronized String around() {
            inc();
            String s = held();
            add(1);
            return s;
        }
        // Inner regions on another object stay.
        synchronized void into(Acc other, int k) {
            other.inc();
            inc();
            other.add(k);
        }
    }

    static int run(Acc a, int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += a.both(i & 15) & 1;
        return s;
    }

    static void pairs(Acc a, Acc b, int count) {
        for (int i = 0; i < count; i++)
            a.into(b, i & 3);
    }

    public static void main(String[] args) throws InterruptedException {
        final Acc a = new Acc();
        final Acc b = new Acc();
        for (int round = 0; round < 4; round++) {
            Thread t = new Thread() {
                public void run() {
                    SyncNested.run(a, 20000);
                    pairs(a, b, 5000);
                }
            };
            t.start();
            int odd = run(a, 20000);
            pairs(a, b, 5000);
            t.join();
            System.out.println("round " + round + ": a " + a.n + " " + a.total + ", b " + b.n + " " + b.total
                               + (odd >= 0 ? "" : "?"));
        }
        String s = "";
        for (int i = 0; i < 300; i++)
            s = a.around();
        System.out.println("wait inside: " + s + ", a " + a.n + " " + a.total);
    }
}
