// Recursive methods that may raise, allocate or call other methods: their
// recursive calls are unfolded into copies of the body, and every copy must
// still show as a frame of its own in a stack trace (with the line of the
// recursive call), as must the methods inlined into it.
public class RecursionFrames {
    static final class Node {
        int v;
        Node next;
        Node(int v, Node next) { this.v = v; this.next = next; }
    }

    static int divideBy(int a, int b) {
        return a / b;
    }

    // The exception comes from a callee inlined into the recursion.
    static int sumDiv(int n, int k) {
        if (n == 0)
            return divideBy(100, k);
        return sumDiv(n - 1, k) + n;
    }

    // Two recursive calls; the second level down divides by zero.
    static int tree(int n, int k) {
        if (n == 0)
            return divideBy(12, k);
        return tree(n - 1, k) + tree(n - 1, k - 1);
    }

    // A null node raises at the field read.
    static int length(Node p, int n) {
        if (n == 0)
            return p.v;
        return length(p.next, n - 1) + 1;
    }

    // An allocation that raises.
    static int alloc(int n, int size) {
        if (n == 0)
            return new int[size].length;
        return alloc(n - 1, size + 1) + 1;
    }

    // A trace taken without a throw, in a tail call.
    static Throwable capture(int n) {
        if (n == 0)
            return new Throwable();
        return capture(n - 1);
    }

    // Deep recursion that allocates on every level.
    static int deepAlloc(int n) {
        int[] a = new int[1];
        a[0] = n & 1;
        return deepAlloc(n + 1) + a[0];
    }

    static void show(String what, Throwable t) {
        StringBuilder sb = new StringBuilder(what).append(' ').append(t.getClass().getName());
        for (StackTraceElement e : t.getStackTrace()) {
            sb.append(' ').append(e.getMethodName()).append(':').append(e.getLineNumber());
            if (e.getMethodName().equals("main"))
                break;
        }
        System.out.println(sb);
    }

    public static void main(String[] args) {
        Node list = null;
        for (int i = 5; i > 0; i--)
            list = new Node(i, list);
        for (int round = 0; round < 3; round++) {
            long warm = 0;
            for (int i = 0; i < 4000; i++) {
                warm += sumDiv(i & 7, 1 + (i & 3)) + tree(i & 3, 5) + length(list, i % 5) + alloc(i & 3, 1);
                warm += capture(i & 3).getStackTrace().length > 0 ? 1 : 0;
            }
            System.out.println("round " + round + " " + warm);
        }
        {
            try {
                System.out.println(sumDiv(3, 0));
            } catch (ArithmeticException e) {
                show("sumDiv", e);
            }
            try {
                System.out.println(tree(2, 1));
            } catch (ArithmeticException e) {
                show("tree", e);
            }
            try {
                System.out.println(length(list, 7));
            } catch (NullPointerException e) {
                show("length", e);
            }
            try {
                System.out.println(alloc(3, -9));
            } catch (NegativeArraySizeException e) {
                show("alloc", e);
            }
            show("capture", capture(4));
        }
        try {
            System.out.println(deepAlloc(0));
        } catch (StackOverflowError e) {
            System.out.println("deepAlloc StackOverflowError");
        }
        System.out.println("after " + sumDiv(4, 2));
    }
}
