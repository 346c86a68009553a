import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;

// The frame that allocates, or that calls System.gc(), is itself scanned by
// what its method may still use: a local the rest of the method never reads
// does not keep its object, a local read later does, and so does an object
// that only the frame's operand stack holds while the frame allocates.  The
// frames are static initialisers, which this VM always interprets (the
// compiled modes too: the history check proves none is compiled), so the
// collections the loops cause meet them as the running interpreted frame.
// The referents are made on a thread that has ended and are watched only
// through the reference queue, so that no stale copy elsewhere (a register,
// the native stack) can keep one.  The Java rules allow an implementation to
// keep such an object; this program states what this VM's collector does.
public class AllocatingFrame {
    static final ReferenceQueue<Object> queue = new ReferenceQueue<Object>();
    static Object[] made = new Object[4];
    static WeakReference<?>[] weak = new WeakReference<?>[4];
    static Object[] kept = new Object[4];          // the live ones, afterwards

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

    // Which reference was enqueued: its index, -1 for none, -2 for another.
    static int which(Reference<?> r) {
        if (r == null)
            return -1;
        for (int i = 0; i < weak.length; i++)
            if (weak[i] == r)
                return i;
        return -2;
    }

    // One round of the allocating frame: checks the pair it made and polls
    // the queue.
    static Reference<?> round(Object[] pair, int k) {
        if (((int[]) pair[0])[0] != k || ((byte[]) pair[1]).length != MB)
            Allocating.pairsIntact = false;
        return queue.poll();
    }

    static final int MB = 1 << 20;

    // r, or what the reference handler thread enqueues within 5 seconds
    // (it enqueues after the collection that cleared the reference).
    static Reference<?> settle(Reference<?> r) {
        try {
            return r != null ? r : queue.remove(5000);
        } catch (InterruptedException e) {
            return null;
        }
    }

    // Allocates until a collection enqueues a reference, 48 MB at most (the
    // heap has 16): the rounds are written out, since a loop's backward
    // branch would let the transfer mode continue the frame in compiled
    // code.  Each round's pair lies only on the operand stack while its
    // second element is made.
    static class Allocating {
        static int enqueued;
        static int after;
        static boolean liveKept;
        static boolean pairsIntact = true;

        static {
            Object dead = take(0);
            Object live = take(1);
            Reference<?> r = null;
            r = r != null ? r : round(new Object[] {new int[] {0}, new byte[MB]}, 0);
            r = r != null ? r : round(new Object[] {new int[] {1}, new byte[MB]}, 1);
            r = r != null ? r : round(new Object[] {new int[] {2}, new byte[MB]}, 2);
            r = r != null ? r : round(new Object[] {new int[] {3}, new byte[MB]}, 3);
            r = r != null ? r : round(new Object[] {new int[] {4}, new byte[MB]}, 4);
            r = r != null ? r : round(new Object[] {new int[] {5}, new byte[MB]}, 5);
            r = r != null ? r : round(new Object[] {new int[] {6}, new byte[MB]}, 6);
            r = r != null ? r : round(new Object[] {new int[] {7}, new byte[MB]}, 7);
            r = r != null ? r : round(new Object[] {new int[] {8}, new byte[MB]}, 8);
            r = r != null ? r : round(new Object[] {new int[] {9}, new byte[MB]}, 9);
            r = r != null ? r : round(new Object[] {new int[] {10}, new byte[MB]}, 10);
            r = r != null ? r : round(new Object[] {new int[] {11}, new byte[MB]}, 11);
            r = r != null ? r : round(new Object[] {new int[] {12}, new byte[MB]}, 12);
            r = r != null ? r : round(new Object[] {new int[] {13}, new byte[MB]}, 13);
            r = r != null ? r : round(new Object[] {new int[] {14}, new byte[MB]}, 14);
            r = r != null ? r : round(new Object[] {new int[] {15}, new byte[MB]}, 15);
            r = r != null ? r : round(new Object[] {new int[] {16}, new byte[MB]}, 16);
            r = r != null ? r : round(new Object[] {new int[] {17}, new byte[MB]}, 17);
            r = r != null ? r : round(new Object[] {new int[] {18}, new byte[MB]}, 18);
            r = r != null ? r : round(new Object[] {new int[] {19}, new byte[MB]}, 19);
            r = r != null ? r : round(new Object[] {new int[] {20}, new byte[MB]}, 20);
            r = r != null ? r : round(new Object[] {new int[] {21}, new byte[MB]}, 21);
            r = r != null ? r : round(new Object[] {new int[] {22}, new byte[MB]}, 22);
            r = r != null ? r : round(new Object[] {new int[] {23}, new byte[MB]}, 23);
            r = r != null ? r : round(new Object[] {new int[] {24}, new byte[MB]}, 24);
            r = r != null ? r : round(new Object[] {new int[] {25}, new byte[MB]}, 25);
            r = r != null ? r : round(new Object[] {new int[] {26}, new byte[MB]}, 26);
            r = r != null ? r : round(new Object[] {new int[] {27}, new byte[MB]}, 27);
            r = r != null ? r : round(new Object[] {new int[] {28}, new byte[MB]}, 28);
            r = r != null ? r : round(new Object[] {new int[] {29}, new byte[MB]}, 29);
            r = r != null ? r : round(new Object[] {new int[] {30}, new byte[MB]}, 30);
            r = r != null ? r : round(new Object[] {new int[] {31}, new byte[MB]}, 31);
            r = r != null ? r : round(new Object[] {new int[] {32}, new byte[MB]}, 32);
            r = r != null ? r : round(new Object[] {new int[] {33}, new byte[MB]}, 33);
            r = r != null ? r : round(new Object[] {new int[] {34}, new byte[MB]}, 34);
            r = r != null ? r : round(new Object[] {new int[] {35}, new byte[MB]}, 35);
            r = r != null ? r : round(new Object[] {new int[] {36}, new byte[MB]}, 36);
            r = r != null ? r : round(new Object[] {new int[] {37}, new byte[MB]}, 37);
            r = r != null ? r : round(new Object[] {new int[] {38}, new byte[MB]}, 38);
            r = r != null ? r : round(new Object[] {new int[] {39}, new byte[MB]}, 39);
            r = r != null ? r : round(new Object[] {new int[] {40}, new byte[MB]}, 40);
            r = r != null ? r : round(new Object[] {new int[] {41}, new byte[MB]}, 41);
            r = r != null ? r : round(new Object[] {new int[] {42}, new byte[MB]}, 42);
            r = r != null ? r : round(new Object[] {new int[] {43}, new byte[MB]}, 43);
            r = r != null ? r : round(new Object[] {new int[] {44}, new byte[MB]}, 44);
            r = r != null ? r : round(new Object[] {new int[] {45}, new byte[MB]}, 45);
            r = r != null ? r : round(new Object[] {new int[] {46}, new byte[MB]}, 46);
            r = r != null ? r : round(new Object[] {new int[] {47}, new byte[MB]}, 47);
            enqueued = which(settle(r));
            after = which(queue.poll());
            liveKept = weak[1].get() == live;
            kept[1] = live;
        }
    }

    // The queue after the k-th collection, given a moment first.
    static Reference<?> pollAfter(int k) {
        Reference<?> r = queue.poll();
        if (r == null) {
            try {
                Thread.sleep(k < 8 ? 1 : 50);
            } catch (InterruptedException e) {
                return null;
            }
            r = queue.poll();
        }
        return r;
    }

    // Calls System.gc() until a reference is enqueued (a few seconds at
    // most), written out for the same reason.
    static class Collecting {
        static int enqueued;
        static int after;
        static boolean liveKept;

        static {
            Object dead = take(2);
            Object live = take(3);
            Reference<?> r = null;
            if (r == null) { System.gc(); r = pollAfter(0); }
            if (r == null) { System.gc(); r = pollAfter(1); }
            if (r == null) { System.gc(); r = pollAfter(2); }
            if (r == null) { System.gc(); r = pollAfter(3); }
            if (r == null) { System.gc(); r = pollAfter(4); }
            if (r == null) { System.gc(); r = pollAfter(5); }
            if (r == null) { System.gc(); r = pollAfter(6); }
            if (r == null) { System.gc(); r = pollAfter(7); }
            if (r == null) { System.gc(); r = pollAfter(8); }
            if (r == null) { System.gc(); r = pollAfter(9); }
            if (r == null) { System.gc(); r = pollAfter(10); }
            if (r == null) { System.gc(); r = pollAfter(11); }
            if (r == null) { System.gc(); r = pollAfter(12); }
            if (r == null) { System.gc(); r = pollAfter(13); }
            if (r == null) { System.gc(); r = pollAfter(14); }
            if (r == null) { System.gc(); r = pollAfter(15); }
            if (r == null) { System.gc(); r = pollAfter(16); }
            if (r == null) { System.gc(); r = pollAfter(17); }
            if (r == null) { System.gc(); r = pollAfter(18); }
            if (r == null) { System.gc(); r = pollAfter(19); }
            if (r == null) { System.gc(); r = pollAfter(20); }
            if (r == null) { System.gc(); r = pollAfter(21); }
            if (r == null) { System.gc(); r = pollAfter(22); }
            if (r == null) { System.gc(); r = pollAfter(23); }
            enqueued = which(settle(r));
            System.gc();
            after = which(queue.poll());
            liveKept = weak[3].get() == live;
            kept[3] = live;
        }
    }

    public static void main(String[] args) throws InterruptedException {
        makeElsewhere();
        System.out.println("allocating: enqueued " + Allocating.enqueued + ", then " + Allocating.after);
        System.out.println("allocating: live local kept " + Allocating.liveKept);
        System.out.println("allocating: pairs on the operand stack intact " + Allocating.pairsIntact);
        System.out.println("collecting: enqueued " + Collecting.enqueued + ", then " + Collecting.after);
        System.out.println("collecting: live local kept " + Collecting.liveKept);
    }
}
