// Collection with a small heap (-Xmx16m): each section allocates several
// times the heap in short-lived objects while something is reachable only
// through one kind of root, then checks that it survived intact.
public class GcRoots {
    static class Node {
        Node next;
        int value;
        int[] payload;
        Node(Node next, int value) {
            this.next = next;
            this.value = value;
            this.payload = new int[] {value, -value};
        }
    }

    static Node[] statics;
    static Object sink;

    static native String keepLocal(String seed, int[] done);

    // About `megabytes` MB of garbage: small objects, arrays of several sizes
    // (some above the 2 KB lists), strings.
    static int churn(int megabytes) {
        int check = 0;
        long bytes = (long) megabytes << 20;
        for (long done = 0; done < bytes; ) {
            Object[] refs = new Object[8];
            for (int i = 0; i < refs.length; i++)
                refs[i] = new Node(null, i);
            int[] mid = new int[(int) (done >> 4) % 700 + 1];
            byte[] big = new byte[3000 + (int) (done % 5000)];
            String s = "c" + done;
            check += mid.length + big.length + s.length() + ((Node) refs[7]).value;
            sink = refs;
            done += 8 * 32 + 48 + mid.length * 4 + big.length + 64;
        }
        sink = null;
        return check;
    }

    static String constant() {
        return "only-in-the-constant-pool";
    }

    // The list lives only in a local of this frame (compiled under the jit
    // modes) while churn runs below it.
    static long localList() {
        Node head = null;
        for (int i = 0; i < 2000; i++)
            head = new Node(head, i);
        churn(48);
        long sum = 0;
        for (Node n = head; n != null; n = n.next)
            sum += n.value + n.payload[0] - n.payload[1];
        return sum;
    }

    static String pendingException() {
        try {
            try {
                throw new IllegalStateException("thrown-" + 42);
            } finally {
                churn(48);
            }
        } catch (IllegalStateException e) {
            return e.getMessage();
        }
    }

    // Substrings compared (the comparison keeps pointers into the middle of
    // the character arrays) while another thread fills the heap.
    static int equalsUnderChurn() throws InterruptedException {
        final boolean[] stop = new boolean[1];
        Thread filler = new Thread() {
            public void run() {
                while (!stop[0])
                    churn(8);
            }
        };
        filler.start();
        int matches = 0;
        String base = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < 60000; i++) {
            int k = i % 20;
            String a = base.substring(k, k + 12);
            String b = new StringBuffer().append(base, k, k + 12).toString();
            if (a.equals(b))
                matches++;
        }
        stop[0] = true;
        filler.join();
        return matches;
    }

    public static void main(String[] args) throws Exception {
        System.out.println("local list: " + localList());

        statics = new Node[100];
        for (int i = 0; i < statics.length; i++)
            statics[i] = new Node(i > 0 ? statics[i - 1] : null, i * 3);
        churn(48);
        long s = 0;
        for (Node n = statics[99]; n != null; n = n.next)
            s += n.value + n.payload[0];
        System.out.println("statics: " + s);

        int h1 = System.identityHashCode(constant());
        churn(48);
        String c = constant();
        System.out.println("constant pool: " + c + " " + (System.identityHashCode(c) == h1)
                           + " " + (c == "only-in-the-constant-pool"));

        System.out.println("pending exception: " + pendingException());

        System.loadLibrary("orvajni");
        final int[] done = new int[1];
        Thread filler = new Thread() {
            public void run() {
                churn(48);
                done[0] = 1;
            }
        };
        filler.start();
        String kept = keepLocal("seed", done);
        System.out.println("native local: " + kept.substring(0, 9) + " " + kept.length() + " "
                           + kept.hashCode());
        filler.join();

        System.out.println("equals under churn: " + equalsUnderChurn());

        System.gc();
        Runtime rt = Runtime.getRuntime();
        System.out.println("after System.gc: " + (rt.freeMemory() > rt.totalMemory() / 2)
                           + " " + (rt.totalMemory() <= 16 << 20));
    }
}
