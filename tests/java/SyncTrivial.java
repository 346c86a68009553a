// SyncTrivial: synchronized accessors (a getter and a setter of an int and
// of a long, an empty method, a method returning its receiver, static ones
// on the class's monitor) whose bodies take the place of their calls.  The
// expanded body must hold the monitor while it runs and release it after:
// a long read under the monitor is never torn by a writer under the same
// monitor, a setter waits for a thread that holds the monitor, a nested
// hold survives the body (wait() still allowed), and a null receiver raises
// NullPointerException without leaving a monitor held.  The callers run
// often enough to be compiled before each check.
public class SyncTrivial {
    static void p(String s) { System.out.println(s); }

    static final class Box {
        private int v;
        private long w;

        synchronized int get() { return v; }
        synchronized void set(int x) { v = x; }
        synchronized long getW() { return w; }
        synchronized void setW(long x) { w = x; }
        synchronized void touch() { }
        synchronized Box self() { return this; }
    }

    static int shared;
    static synchronized int sget() { return shared; }
    static synchronized void sput(int x) { shared = x; }
    static synchronized void nothing() { }

    // Two halves that differ: a read that mixes two writes is torn.
    static final long A = 0x1234567876543210L, B = ~A;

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

    static int copy(Box from, Box to, int count) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            to.set(from.get() + i);
            from.touch();
            s += to.self().get() & 0xFF;
        }
        return s;
    }

    static int statics(int count) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            sput(sget() + 1);
            nothing();
            s += sget() & 3;
        }
        return s;
    }

    static void writes(Box b, int count) {
        for (int i = 0; i < count; i++)
            b.setW((i & 1) == 0 ? A : B);
    }

    // Counts the reads that saw neither value.
    static int reads(Box b, int count) {
        int torn = 0;
        for (int i = 0; i < count; i++) {
            long x = b.getW();
            if (x != A && x != B)
                torn++;
        }
        return torn;
    }

    // After the call the monitor is free again; inside a block that holds
    // it, still held.
    static String after(Box b) {
        b.touch();
        String outside = held(b);
        String inside;
        synchronized (b) {
            b.set(b.get() + 1);
            inside = held(b);
        }
        return outside + "/" + inside;
    }

    static String afterStatic() {
        nothing();
        String outside = held(SyncTrivial.class);
        String inside;
        synchronized (SyncTrivial.class) {
            sput(sget() + 1);
            inside = held(SyncTrivial.class);
        }
        return outside + "/" + inside;
    }

    static int nulls(Box[] boxes, int count) {
        int s = 0;
        for (int i = 0; i < count; i++) {
            Box b = boxes[i & 3];
            try {
                s += b.get();
                b.set(i);
            } catch (NullPointerException e) {
                s += 1000;
            }
        }
        return s;
    }

    static void setLater(Box b, int x) { b.set(x); }

    public static void main(String[] args) throws Exception {
        Box a = new Box(), c = new Box();
        int s = 0;
        for (int round = 0; round < 40; round++)
            s += copy(a, c, 100);
        p("copy " + s + " " + c.get());
        s = 0;
        for (int round = 0; round < 40; round++)
            s += statics(100);
        p("statics " + s + " " + shared);

        // Warm the long accessors, then hammer them from two threads.
        Box w = new Box();
        w.setW(A);
        for (int round = 0; round < 40; round++) {
            writes(w, 100);
            reads(w, 100);
        }
        final Box hw = w;
        final int[] torn = new int[2];
        Thread writer = new Thread() {
            public void run() { writes(hw, 200000); }
        };
        Thread reader = new Thread() {
            public void run() { torn[0] = reads(hw, 200000); }
        };
        writer.start();
        reader.start();
        torn[1] = reads(hw, 200000);
        writer.join();
        reader.join();
        p("torn " + torn[0] + " " + torn[1]);

        for (int round = 0; round < 40; round++) {
            after(a);
            afterStatic();
        }
        p("after " + after(a) + " " + afterStatic());

        Box[] boxes = {new Box(), null, new Box(), null};
        s = 0;
        for (int round = 0; round < 40; round++)
            s += nulls(boxes, 100);
        p("nulls " + s + " " + held(boxes[0]) + " " + held(boxes[2]));

        // A setter waits for the thread that holds the monitor: the holder
        // sees the old value all the while it holds it.
        for (int round = 0; round < 4000; round++)
            setLater(c, round);
        final Box h = new Box();
        final Object ready = new Object();
        final int[] seen = new int[2];
        final boolean[] started = new boolean[1];
        Thread holder = new Thread() {
            public void run() { hold(h, ready, started, seen); }
        };
        holder.start();
        synchronized (ready) {
            while (!started[0])
                ready.wait();
        }
        setLater(h, 7);
        holder.join();
        p("held " + seen[0] + " then " + seen[1] + " now " + h.get());
    }

    static void hold(Box h, Object ready, boolean[] started, int[] seen) {
        synchronized (h) {
            synchronized (ready) {
                started[0] = true;
                ready.notifyAll();
            }
            try {
                Thread.sleep(300);
            } catch (InterruptedException e) {
            }
            seen[0] = h.v;
            // The waiting setter takes the monitor while wait() gives it
            // up.
            for (int i = 0; i < 400 && h.v != 7; i++) {
                try {
                    h.wait(50);
                } catch (InterruptedException e) {
                }
            }
            seen[1] = h.v;
        }
    }
}
