package java.lang;

/**
 * Runs finalize() of the objects the collector found reachable only through
 * the finalization machinery: a daemon thread takes them one at a time,
 * calls finalize() once and drops the object, which a later collection
 * frees if nothing made it reachable again.  Exceptions thrown by a
 * finalizer are ignored.  The VM starts the thread when the first class
 * with a finalizer has been initialised.  The loops are native so that no
 * frame of theirs keeps a finalized object.
 */
final class Finalizer extends Thread {
    private static boolean started;

    private Finalizer(String name) {
        super(name);
    }

    /** Waits for objects awaiting finalization and runs them; never returns. */
    private static native void runFinalizers();

    /** Runs finalize() of every object awaiting finalization now. */
    private static native void runPending();

    private static native boolean hasFinalizable();

    public void run() {
        runFinalizers();
    }

    /** Called by the VM. */
    static synchronized void startFinalizer() {
        if (!started) {
            started = true;
            Thread t = new Finalizer("Finalizer");
            t.setDaemon(true);
            t.start();
        }
    }

    /**
     * Runs the finalizers of the objects awaiting finalization on a thread
     * of their own (the finalizer thread may be busy or blocked) and waits
     * for it.
     */
    static void runFinalization() {
        startFinalizer();
        if (!hasFinalizable()) {
            return;
        }
        Thread t = new Thread("Secondary finalizer") {
            public void run() {
                runPending();
            }
        };
        t.setDaemon(true);
        t.start();
        boolean interrupted = false;
        for (;;) {
            try {
                t.join();
                break;
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }
}
