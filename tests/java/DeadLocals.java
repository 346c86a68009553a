import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;

// A local that the rest of its method never reads does not keep its object
// through the collector, while one read later, or read in an exception
// handler whose range is still running, does.  The locals belong to static
// initialisers, which are always interpreted, and the collections run while
// those frames wait in a call.  The referents and their weak references are
// made on a thread that has ended, and no referent is read back before the
// check, so that no stale copy elsewhere can keep it.  The Java rules allow
// an implementation to keep such an object; this program states what this
// VM's collector does.
public class DeadLocals {
    static final ReferenceQueue<Object> queue = new ReferenceQueue<Object>();
    static Object[] made = new Object[3];
    static WeakReference<?>[] weak = new WeakReference<?>[3];

    static void makeElsewhere() throws InterruptedException {
        Thread t = new Thread() {
            public void run() {
                for (int i = 0; i < made.length; i++) {
                    made[i] = new int[] {i, i + 1};
                    weak[i] = new WeakReference<Object>(made[i], queue);
                }
            }
        };
        t.start();
        t.join();
    }

    static Object take(int i) {
        Object o = made[i];
        made[i] = null;
        return o;
    }

    // Collects until weak[i] is enqueued (a few seconds at most); true when
    // it was, and nothing else was.
    static boolean collectUntilEnqueued(int i) {
        for (int n = 0; n < 100; n++) {
            System.gc();
            Reference<?> r = queue.poll();
            if (r != null)
                return r == weak[i];
            try {
                Thread.sleep(n < 10 ? 1 : 20);
            } catch (InterruptedException e) {
                return false;
            }
        }
        return false;
    }

    static boolean nothingEnqueued() {
        for (int n = 0; n < 5; n++) {
            System.gc();
            if (queue.poll() != null)
                return false;
        }
        return true;
    }

    static class Frames {
        static boolean deadCleared;
        static boolean liveKept;
        static boolean handlerKept;

        static {
            Object dead = take(0);
            Object live = take(1);
            Object caught = take(2);
            try {
                deadCleared = collectUntilEnqueued(0);
                handlerKept = nothingEnqueued();
                if (weak.length != 3)
                    throw new IllegalStateException();
            } catch (IllegalStateException e) {
                System.out.println(caught);
            }
            liveKept = weak[1].get() == live;
        }
    }

    public static void main(String[] args) throws InterruptedException {
        makeElsewhere();
        System.out.println("dead local cleared " + Frames.deadCleared);
        System.out.println("live local kept " + Frames.liveKept);
        System.out.println("local read in a handler kept " + Frames.handlerKept);
    }
}
