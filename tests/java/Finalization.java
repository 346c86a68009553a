import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;

// finalize() of unreachable objects runs once, on another thread, and the
// object goes only at a later collection: each of a batch is finalized
// exactly once however often the collector runs afterwards; an object that
// finalize() stores away comes back intact and is never finalized again;
// an exception thrown by finalize() is ignored; classes that only inherit
// Object's finalize() (or declare an empty one) run nothing; finalizable
// objects made by several threads at once are all finalized once; and a
// finalize() that blocks keeps neither the collector nor the clearing of
// weak references nor System.runFinalization() from working.
// Objects are made in methods that return, so that no frame of main holds
// them.
public class Finalization {
    interface Condition {
        boolean holds();
    }

    static boolean collectUntil(Condition c) throws InterruptedException {
        return collectUntil(c, true);
    }

    // Without runFinalization when a finalizer that blocks may be queued:
    // the thread that runFinalization starts could take it and never end.
    static boolean collectUntil(Condition c, boolean runFinalization) throws InterruptedException {
        for (int i = 0; i < 300; i++) {
            if (c.holds())
                return true;
            System.gc();
            if (runFinalization)
                System.runFinalization();
            Thread.sleep(i < 10 ? 1 : 25);
        }
        return c.holds();
    }

    static final Object lock = new Object();
    static final int[] runs = new int[1000];
    static int total;

    static class Counted {
        final int id;
        final int[] payload;
        Counted(int id) {
            this.id = id;
            this.payload = new int[] {id, id * 2};
        }
        protected void finalize() throws Throwable {
            synchronized (lock) {
                runs[id]++;
                if (payload[1] == id * 2)
                    total++;
            }
            if (id % 3 == 0)
                throw new IllegalStateException("ignored " + id);
        }
    }

    static class Phoenix {
        static Phoenix saved;
        static int finalized;
        final String name;
        Phoenix(String name) { this.name = name; }
        protected void finalize() {
            finalized++;
            saved = this;
        }
    }

    // Inherits Object's finalize() / declares an empty one: never queued.
    static class Plain {
        static int finalized;
    }

    static class Empty {
        protected void finalize() {}
    }

    static class Blocker {
        static final Object gate = new Object();
        static boolean entered, released, left;
        protected void finalize() throws InterruptedException {
            synchronized (gate) {
                entered = true;
                gate.notifyAll();
                while (!released)
                    gate.wait();
                left = true;
            }
        }
    }

    static int counted() {
        synchronized (lock) {
            return total;
        }
    }

    static void makeCounted(int from, int to) {
        for (int i = from; i < to; i++)
            new Counted(i);
    }

    static void makePhoenix() {
        new Phoenix("phoenix");
    }

    static String phoenixName() {
        return Phoenix.saved.name;
    }

    static WeakReference<Object> dropPhoenix() {
        WeakReference<Object> w = new WeakReference<Object>(Phoenix.saved);
        Phoenix.saved = null;
        return w;
    }

    static WeakReference<Object> makeOthers() {
        new Plain();
        new Empty();
        return new WeakReference<Object>(new Empty());
    }

    static void makeBlocker() {
        new Blocker();
    }

    static WeakReference<Object> weakToNew(ReferenceQueue<Object> q) {
        return new WeakReference<Object>(new Object[] {"weak"}, q);
    }

    static void churn() {
        Object[] keep = new Object[64];
        for (int i = 0; i < 20000; i++)
            keep[i & 63] = new int[(i & 31) + 1];
    }

    static void report(String what, int from, int to) {
        int once = 0, other = 0;
        synchronized (lock) {
            for (int i = from; i < to; i++) {
                if (runs[i] == 1)
                    once++;
                else
                    other++;
            }
        }
        System.out.println(what + ": " + once + " finalized once, " + other + " not or more");
    }

    public static void main(String[] args) throws InterruptedException {
        makeCounted(0, 100);
        System.out.println("batch " + collectUntil(new Condition() {
            public boolean holds() { return counted() == 100; }
        }));
        for (int i = 0; i < 5; i++) {
            System.gc();
            System.runFinalization();
        }
        report("batch", 0, 100);

        makePhoenix();
        System.out.println("resurrected " + collectUntil(new Condition() {
            public boolean holds() { return Phoenix.saved != null; }
        }) + " " + phoenixName() + " finalized " + Phoenix.finalized);
        final WeakReference<Object> pg = dropPhoenix();
        System.out.println("freed at last " + collectUntil(new Condition() {
            public boolean holds() { return pg.get() == null; }
        }) + ", finalized " + Phoenix.finalized + " time(s)");

        final WeakReference<Object> empty = makeOthers();
        System.out.println("empty finalizer freed " + collectUntil(new Condition() {
            public boolean holds() { return empty.get() == null; }
        }) + ", inherited finalizer ran " + Plain.finalized);

        // Several threads allocating finalizable objects at once.
        Thread[] threads = new Thread[4];
        for (int t = 0; t < threads.length; t++) {
            final int base = 100 + t * 200;
            threads[t] = new Thread() {
                public void run() {
                    for (int i = 0; i < 10; i++) {
                        makeCounted(base + i * 20, base + i * 20 + 20);
                        churn();
                    }
                }
            };
            threads[t].start();
        }
        for (Thread t : threads)
            t.join();
        System.out.println("threads " + collectUntil(new Condition() {
            public boolean holds() { return counted() == 900; }
        }));
        report("threads", 100, 900);

        // A finalizer that blocks: collections, weak references and
        // runFinalization go on without it.
        makeBlocker();
        System.out.println("blocker entered " + collectUntil(new Condition() {
            public boolean holds() {
                synchronized (Blocker.gate) {
                    return Blocker.entered;
                }
            }
        }, false));
        final ReferenceQueue<Object> q = new ReferenceQueue<Object>();
        final WeakReference<Object> w = weakToNew(q);
        makeCounted(900, 1000);
        churn();
        System.out.println("while blocked: weak enqueued " + collectUntil(new Condition() {
            public boolean holds() { return w.get() == null && q.poll() == w; }
        }) + ", others finalized " + collectUntil(new Condition() {
            public boolean holds() { return counted() == 1000; }
        }));
        report("while blocked", 900, 1000);
        synchronized (Blocker.gate) {
            Blocker.released = true;
            Blocker.gate.notifyAll();
        }
        System.out.println("blocker left " + collectUntil(new Condition() {
            public boolean holds() {
                synchronized (Blocker.gate) {
                    return Blocker.left;
                }
            }
        }));
    }
}
