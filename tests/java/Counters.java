// Threads sharing counters: synchronized methods and blocks, a volatile long
// written by one thread and read whole by others, wait/notify hand-off of
// work items, and per-thread sums joined at the end.
public class Counters {
    static int plain;
    static long syncLong;
    static volatile long published;
    static volatile boolean stop;
    static final Object lock = new Object();

    int count;
    long weighted;

    synchronized void hit(int w) { count++; weighted += w; }

    static synchronized void bumpStatic(long d) { syncLong += d; }

    // A one-slot mailbox.
    static final class Box {
        private long item;
        private boolean full;
        synchronized void put(long v) throws InterruptedException {
            while (full) wait();
            item = v;
            full = true;
            notifyAll();
        }
        synchronized long take() throws InterruptedException {
            while (!full) wait();
            full = false;
            notifyAll();
            return item;
        }
    }

    public static void main(String[] args) throws Exception {
        final Counters c = new Counters();
        final int perThread = 5000;
        Thread[] ts = new Thread[4];
        final long[] local = new long[ts.length];
        for (int t = 0; t < ts.length; t++) {
            final int id = t;
            ts[t] = new Thread() {
                public void run() {
                    long mine = 0;
                    for (int i = 0; i < perThread; i++) {
                        c.hit(id + 1);
                        bumpStatic(i & 7);
                        synchronized (lock) { plain++; }
                        mine += i ^ id;
                    }
                    local[id] = mine;
                }
            };
        }
        for (int t = 0; t < ts.length; t++) ts[t].start();
        for (int t = 0; t < ts.length; t++) ts[t].join();
        long ls = 0;
        for (int t = 0; t < local.length; t++) ls += local[t];
        System.out.println("count " + c.count + " weighted " + c.weighted + " syncLong " + syncLong + " plain " + plain + " local " + ls);

        // The writer publishes values whose two halves always match; the
        // readers must never see a torn value.
        Thread writer = new Thread() {
            public void run() {
                long v = 0;
                while (!stop) {
                    v++;
                    published = (v << 32) | v;
                    if ((v & 1023) == 0) Thread.yield();
                }
            }
        };
        final int[] torn = new int[2];
        Thread[] readers = new Thread[2];
        for (int r = 0; r < readers.length; r++) {
            final int id = r;
            readers[r] = new Thread() {
                public void run() {
                    for (int i = 0; i < 20000; i++) {
                        long p = published;
                        if ((int) p != (int) (p >>> 32)) torn[id]++;
                        if ((i & 1023) == 0) Thread.yield();
                    }
                }
            };
        }
        writer.start();
        for (int r = 0; r < readers.length; r++) readers[r].start();
        for (int r = 0; r < readers.length; r++) readers[r].join();
        stop = true;
        writer.join();
        System.out.println("torn " + (torn[0] + torn[1]));

        final Box box = new Box();
        final long[] got = new long[1];
        Thread consumer = new Thread() {
            public void run() {
                try {
                    long sum = 0;
                    while (true) {
                        long v = box.take();
                        if (v < 0) break;
                        sum = sum * 31 + v;
                    }
                    got[0] = sum;
                } catch (InterruptedException e) {
                    got[0] = -1;
                }
            }
        };
        consumer.start();
        for (long v = 0; v < 2000; v++) box.put(v * v);
        box.put(-1);
        consumer.join();
        System.out.println("mailbox " + got[0]);
    }
}
