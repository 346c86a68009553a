import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.lang.ref.SoftReference;
import java.lang.ref.WeakReference;

// What the collector does with each strength of reference (-Xmx16m):
// weak references to unreachable objects are cleared and enqueued while
// those to reachable objects stay; phantom references are enqueued only
// once their referent has been finalized and is unreachable again, and get()
// answers null throughout; a weak reference to a finalizable object is
// cleared before finalize() runs, even when finalize() resurrects it; soft
// references are cleared before an OutOfMemoryError would be thrown; the
// queue's poll, remove and timed remove hand each reference out once.
// The collector scans stacks conservatively, so a dead word in a frame can
// keep an object: referents are made on a thread that has ended before the
// collection, and no referent is read back before it is expected cleared.
public class RefStrength {
    interface Condition {
        boolean holds();
    }

    // Collects until the condition holds, within a few seconds.
    static boolean collectUntil(Condition c) throws InterruptedException {
        for (int i = 0; i < 200; i++) {
            if (c.holds())
                return true;
            System.gc();
            System.runFinalization();
            Thread.sleep(i < 10 ? 1 : 25);
        }
        return c.holds();
    }

    static class Finalizable {
        static volatile boolean finalized;
        static Finalizable saved;
        final boolean resurrect;
        Finalizable(boolean resurrect) { this.resurrect = resurrect; }
        protected void finalize() {
            finalized = true;
            if (resurrect)
                saved = this;
        }
    }

    static Object kept = new StringBuilder("kept");

    interface Maker {
        Object make();
    }

    // What m makes, made on a thread of its own that has ended on return.
    static Object madeElsewhere(final Maker m) throws InterruptedException {
        final Object[] out = new Object[1];
        Thread t = new Thread() {
            public void run() { out[0] = m.make(); }
        };
        t.start();
        t.join();
        return out[0];
    }

    static WeakReference<Object> weakTo(Object o, ReferenceQueue<Object> q) {
        return new WeakReference<Object>(o, q);
    }

    static WeakReference<Object> weakToNew(ReferenceQueue<Object> q) {
        return new WeakReference<Object>(new int[] {1, 2, 3}, q);
    }

    static PhantomReference<Object> phantomToFinalizable(ReferenceQueue<Object> q) {
        return new PhantomReference<Object>(new Finalizable(false), q);
    }

    static WeakReference<Object> weakToResurrected() {
        return new WeakReference<Object>(new Finalizable(true));
    }

    // 6 MB in pieces: a dead word that happens to point into one piece
    // keeps only that piece.
    static SoftReference<Object> softToBig(ReferenceQueue<Object> q) {
        byte[][] pieces = new byte[24][];
        for (int i = 0; i < pieces.length; i++)
            pieces[i] = new byte[256 << 10];
        return new SoftReference<Object>(pieces, q);
    }

    @SuppressWarnings("unchecked")
    public static void main(String[] args) throws InterruptedException {
        final ReferenceQueue<Object> q = new ReferenceQueue<Object>();

        // Weak: the unreachable referent goes, the reachable one stays.
        final WeakReference<Object> gone = (WeakReference<Object>) madeElsewhere(new Maker() {
            public Object make() { return weakToNew(q); }
        });
        final WeakReference<Object> stays = weakTo(kept, q);
        final WeakReference<Object> noQueue = (WeakReference<Object>) madeElsewhere(new Maker() {
            public Object make() { return weakToNew(null); }
        });
        boolean enqueued = collectUntil(new Condition() {
            public boolean holds() { return gone.isEnqueued(); }
        });
        System.out.println("weak cleared " + (enqueued && gone.get() == null && noQueue.get() == null));
        Reference<?> r = q.remove(10000);
        System.out.println("removed is the cleared one " + (r == gone) + ", then poll " + q.poll()
                           + ", timed remove " + q.remove(30));
        System.out.println("reachable referent kept " + (stays.get() == kept) + " enqueued " + stays.isEnqueued());

        // Phantom: only after finalization, and never gettable.
        final ReferenceQueue<Object> pq = new ReferenceQueue<Object>();
        final PhantomReference<Object> ph = (PhantomReference<Object>) madeElsewhere(new Maker() {
            public Object make() { return phantomToFinalizable(pq); }
        });
        System.out.println("phantom get " + ph.get());
        final Reference<?>[] got = new Reference<?>[1];
        System.out.println("phantom enqueued " + collectUntil(new Condition() {
            public boolean holds() { return (got[0] = pq.poll()) != null; }
        }) + " is it " + (got[0] == ph) + " finalized first " + Finalizable.finalized + " get " + ph.get());
        ph.clear();

        // Weak to an object that finalize() resurrects: cleared all the same.
        final WeakReference<Object> res = (WeakReference<Object>) madeElsewhere(new Maker() {
            public Object make() { return weakToResurrected(); }
        });
        System.out.println("resurrected " + collectUntil(new Condition() {
            public boolean holds() { return Finalizable.saved != null; }
        }) + " weak cleared " + (res.get() == null));
        Finalizable.saved = null;

        // Soft: a referent that the heap cannot keep beside the new arrays.
        final ReferenceQueue<Object> sq = new ReferenceQueue<Object>();
        SoftReference<Object> soft = (SoftReference<Object>) madeElsewhere(new Maker() {
            public Object make() { return softToBig(sq); }
        });
        byte[][] hold = new byte[40][];
        for (int i = 0; i < hold.length; i++)
            hold[i] = new byte[256 << 10];
        System.out.println("soft cleared before running out " + (soft.get() == null) + " enqueued "
                           + (sq.remove(10000) == soft));
        hold = null;
    }
}
