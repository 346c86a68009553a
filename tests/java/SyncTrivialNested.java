// Synchronized trivial getters and setters called inside an inlined
// synchronized method on the same object: their bodies replace the calls in
// monitor regions of their own, which lie wholly inside the outer region, so
// the compiler may drop their enters and exits.  Two threads count through
// the same object; a lost update or a monitor left held shows in the totals.
public class SyncTrivialNested {
    static final class Acc {
        private int n;
        private long total;

        synchronized int getN() { return n; }
        synchronized void setN(int v) { n = v; }
        synchronized long getTotal() { return total; }
        synchronized void setTotal(long v) { total = v; }

        synchronized int bump(int k) {
            setN(getN() + 1);
            setTotal(getTotal() + k);
            return getN();
        }

        // The regions on another object stay.
        synchronized int copyFrom(Acc other) {
            setN(other.getN());
            return getN();
        }
    }

    static int run(Acc a, int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += a.bump(i & 7) & 1;
        return s;
    }

    static int copies(Acc a, Acc b, int count) {
        int s = 0;
        for (int i = 0; i < count; i++)
            s += a.copyFrom(b) & 3;
        return s;
    }

    public static void main(String[] args) throws InterruptedException {
        final Acc a = new Acc();
        final Acc b = new Acc();
        for (int round = 0; round < 4; round++) {
            Thread t = new Thread() {
                public void run() {
                    SyncTrivialNested.run(a, 20000);
                }
            };
            t.start();
            int mine = run(a, 20000);
            t.join();
            System.out.println(round + ": n=" + a.getN() + " total=" + a.getTotal() + " odd=" + (mine > 0));
            b.setN(round);
            System.out.println(copies(a, b, 1000) + " " + a.getN());
        }
    }
}
