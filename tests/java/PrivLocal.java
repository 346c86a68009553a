// Fields reached through a local (a parameter, a local set before the
// loop) kept in cache locals across a loop body: a null object still raises
// at the access that would have raised, on its line, after the stores before
// it; two locals naming one object see each other's writes; a call sees the
// memory copy current and its writes are read back; volatile fields are
// never cached.
public class PrivLocal {
    static class Node {
        int v;
        long w;
        Node next;
        volatile int vol;
        Node(int v) { this.v = v; }
    }

    // n is not reassigned in the loop; the body reads and writes n.v.
    static int bump(Node n, int k) {
        for (int i = 0; i < k; i++) {
            n.v += i;
            if (n.v > 1000)
                n.v -= 1000;
        }
        return n.v;
    }

    // n dereferenced ahead of the loop; a long field beside an int one.
    static long sum(Node n, int k) {
        int s = n.v;
        for (int i = 0; i < k; i++) {
            n.w += n.v + i;
            n.v = n.v * 3 + 1 & 0xffff;
        }
        return n.w + s;
    }

    // A null n raises at the first read, after log[i] was stored.
    static int nullInLoop(Node n, int[] log, int k) {
        int s = 0;
        for (int i = 0; i < k; i++) {
            log[i] = i + 1;
            s += n.v;
            s ^= n.v << 1;
            n.v = s & 0xff;
        }
        return s;
    }

    // The object changes every round; one of them is null.
    static int walk(Node[] ns) {
        int s = 0;
        for (int i = 0; i < ns.length; i++) {
            Node n = ns[i];
            s += n.v;
            s ^= n.v << 2;
            n.v = s & 0x3ff;
        }
        return s;
    }

    // a and b may be one object.
    static int alias(Node a, Node b, int k) {
        int s = 0;
        for (int i = 0; i < k; i++) {
            s += a.v + i;
            s ^= a.v << 1;
            b.v = s & 1023;
            s += a.v;
        }
        return s;
    }

    static void touch(Node n) {
        n.v += 100;
    }

    // The call writes the field the loop caches.
    static int calls(Node n, int k) {
        int s = 0;
        for (int i = 0; i < k; i++) {
            n.v += 1;
            s += n.v;
            touch(n);
            s += n.v;
            n.v &= 0xfff;
        }
        return s;
    }

    static int vol(Node n, int k) {
        int s = 0;
        for (int i = 0; i < k; i++) {
            n.vol += i;
            s += n.vol;
            n.vol &= 0xff;
        }
        return s;
    }

    // A list walked and summed twice per node.
    static int list(Node head) {
        int s = 0;
        for (Node n = head; n != null; n = n.next) {
            s += n.v;
            s ^= n.v << 3;
            n.v = s & 0xff;
        }
        return s;
    }

    static String where(Throwable e) {
        StackTraceElement f = e.getStackTrace()[0];
        return e.getClass().getName() + " at " + f.getMethodName() + ":" + f.getLineNumber();
    }

    public static void main(String[] args) {
        Node n = new Node(3), m = new Node(5);
        Node head = null;
        for (int i = 0; i < 6; i++) {
            Node x = new Node(i);
            x.next = head;
            head = x;
        }
        int[] log = new int[8];
        long t = 0;
        for (int r = 0; r < 3000; r++) {
            t += bump(n, 20);
            t += sum(m, 10);
            t += nullInLoop(n, log, 8);
            t += alias(n, n, 5) + alias(n, m, 5);
            t += calls(m, 4);
            t += vol(n, 6);
            t += list(head);
            t += walk(new Node[] {n, m, n});
        }
        System.out.println(t + " " + n.v + " " + n.w + " " + m.v + " " + m.w + " " + n.vol);
        for (int r = 0; r < 3; r++) {
            try {
                log[0] = 0;
                nullInLoop(null, log, 8);
            } catch (NullPointerException e) {
                System.out.println(where(e) + " log " + log[0] + log[1]);
            }
            try {
                Node[] ns = {n, m, null, n};
                walk(ns);
            } catch (NullPointerException e) {
                System.out.println(where(e) + " " + n.v + " " + m.v);
            }
        }
    }
}
