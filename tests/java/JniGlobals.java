// A list reachable only through a JNI global reference survives forced
// collections and heavy allocation intact; a weak global reference to the
// same list stays valid while the strong one holds it.
public class JniGlobals {
    static class Node {
        Node next;
        int value;
        int[] payload;
        Node(Node next, int value) {
            this.next = next;
            this.value = value;
            this.payload = new int[] {value, value * 7};
        }
    }

    static native void keep(Object o);
    static native Object kept();
    static native int weakAlive();
    static native void release();

    static Object sink;

    // Builds the list in a frame that returns before any collection, so no
    // stack word of the caller keeps it.
    static int hide() {
        Node head = null;
        for (int i = 0; i < 3000; i++)
            head = new Node(head, i);
        keep(head);
        return head.value;
    }

    static long churn(int rounds) {
        long check = 0;
        for (int r = 0; r < rounds; r++) {
            Object[] refs = new Object[64];
            for (int i = 0; i < refs.length; i++)
                refs[i] = new int[40 + (i + r) % 200];
            sink = refs;
            check += refs.length;
        }
        sink = null;
        return check;
    }

    static long sum(Node n) {
        long s = 0;
        for (; n != null; n = n.next)
            s += n.value + n.payload[0] - n.payload[1] / 7 + n.payload[1];
        return s;
    }

    public static void main(String[] args) {
        System.loadLibrary("orvajni");
        System.out.println("top: " + hide());
        for (int i = 0; i < 5; i++) {
            churn(2000);
            System.gc();
        }
        System.out.println("weak alive: " + weakAlive());
        System.out.println("sum: " + sum((Node) kept()));
        release();
        System.gc();
        System.out.println("released: " + (kept() == null));
    }
}
