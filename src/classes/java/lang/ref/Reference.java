package java.lang.ref;

/**
 * A reference object: holds its referent until it is cleared, and may be
 * registered with a queue that receives it once it is enqueued.
 *
 * The collector treats the referent (the first field this class declares)
 * apart from the other fields: when a collection finds the referent no
 * longer reachable at the strength of the reference, it clears soft and
 * weak references (phantom ones keep their referent until clear() is
 * called) and links the ones that have a queue into its pending list
 * through `discovered`.  The reference handler thread, started when this
 * class is initialised, takes them from that list and adds them to their
 * queues.
 */
public abstract class Reference<T> {
    private T referent;
    /** The queue registered at construction; null once removed from it (or when there was none). */
    ReferenceQueue<? super T> queue;
    /** The next (older) reference in the queue's list once enqueued. */
    Reference<?> next;
    /** True once enqueued; a reference is enqueued at most once. */
    boolean enqueued;
    /** The collector's link: the next reference waiting for the handler (itself at the end). */
    private Reference<?> discovered;

    static {
        Thread handler = new ReferenceHandler();
        handler.setDaemon(true);
        handler.start();
    }

    /** Adds what the collector found to the queues, one reference at a time. */
    private static class ReferenceHandler extends Thread {
        ReferenceHandler() {
            super("Reference Handler");
        }

        public void run() {
            processPending();
        }
    }

    /**
     * Waits for the references the collector makes pending and calls
     * enqueue0 of each; never returns.
     */
    private static native void processPending();

    Reference(T referent) {
        this(referent, null);
    }

    Reference(T referent, ReferenceQueue<? super T> queue) {
        this.referent = referent;
        this.queue = queue;
    }

    public T get() {
        return referent;
    }

    public void clear() {
        referent = null;
    }

    public boolean isEnqueued() {
        synchronized (this) {
            return enqueued && queue != null;
        }
    }

    /** Clears nothing; adds this reference to its queue unless it has none or was enqueued before. */
    public boolean enqueue() {
        return enqueue0();
    }

    private boolean enqueue0() {
        ReferenceQueue<? super T> q;
        synchronized (this) {
            if (queue == null || enqueued) {
                return false;
            }
            enqueued = true;
            q = queue;
        }
        q.add(this);
        return true;
    }
}
