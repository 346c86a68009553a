// Recursion in several shapes: Ackermann, mutually recursive parity and
// Hofstadter sequences, a recursive-descent over a generated tree, and
// memoised partition counts with long results.
public class MutualRecursion {
    static int calls;

    static int ack(int m, int n) {
        calls++;
        if (m == 0) return n + 1;
        if (n == 0) return ack(m - 1, 1);
        return ack(m - 1, ack(m, n - 1));
    }

    static boolean isEven(int n) { return n == 0 ? true : isOdd(n - 1); }
    static boolean isOdd(int n) { return n == 0 ? false : isEven(n - 1); }

    // Hofstadter female/male sequences
    static int female(int n) { return n == 0 ? 1 : n - male(female(n - 1)); }
    static int male(int n) { return n == 0 ? 0 : n - female(male(n - 1)); }

    static int[] qMemo = new int[2000];
    static int q(int n) {
        if (n <= 2) return 1;
        if (qMemo[n] != 0) return qMemo[n];
        return qMemo[n] = q(n - q(n - 1)) + q(n - q(n - 2));
    }

    static long[][] partMemo = new long[301][301];
    static long partitions(int n, int max) {
        if (n == 0) return 1;
        if (n < 0 || max == 0) return 0;
        if (partMemo[n][max] != 0) return partMemo[n][max] - 1;
        long r = partitions(n - max, max) + partitions(n, max - 1);
        partMemo[n][max] = r + 1;
        return r;
    }

    static final class Node {
        Node left, right;
        int value;
        Node(int v, Node l, Node r) { value = v; left = l; right = r; }
    }

    static Node build(int depth, int seed) {
        if (depth == 0) return null;
        return new Node(seed % 97, build(depth - 1, seed * 3 + 1), build(depth - 2 < 0 ? 0 : depth - 2, seed * 7 + 2));
    }

    static int height(Node n) { return n == null ? 0 : 1 + Math.max(height(n.left), height(n.right)); }
    static long sumTree(Node n) { return n == null ? 0 : n.value + sumTree(n.left) * 2 - sumTree(n.right); }
    static int countLeaves(Node n) {
        if (n == null) return 0;
        if (n.left == null && n.right == null) return 1;
        return countLeaves(n.left) + countLeaves(n.right);
    }

    static long gcdRec(long a, long b) { return b == 0 ? a : gcdRec(b, a % b); }

    static int depthUntilOverflow(int d) {
        try {
            return depthUntilOverflow(d + 1);
        } catch (StackOverflowError e) {
            return d;
        }
    }

    static String hanoi(int n, char from, char to, char via, int[] moves) {
        if (n == 0) return "";
        hanoi(n - 1, from, via, to, moves);
        moves[0]++;
        moves[1] = moves[1] * 31 + from * 3 + to;
        hanoi(n - 1, via, to, from, moves);
        return "";
    }

    public static void main(String[] args) {
        for (int m = 0; m <= 3; m++) {
            StringBuffer sb = new StringBuffer();
            for (int n = 0; n <= 5; n++) {
                calls = 0;
                sb.append(ack(m, n)).append('/').append(calls).append(' ');
            }
            System.out.println("ack(" + m + ",*) = " + sb.toString().trim());
        }
        calls = 0;
        System.out.println("ack(2,200) = " + ack(2, 200) + " calls " + calls);
        int evens = 0;
        for (int i = 0; i < 3000; i++) if (isEven(i % 500)) evens++;
        System.out.println("evens = " + evens + " isOdd(777) = " + isOdd(777));
        StringBuffer fm = new StringBuffer();
        for (int i = 0; i < 20; i++) fm.append(female(i)).append(male(i)).append(' ');
        System.out.println("F/M = " + fm.toString().trim());
        long fsum = 0;
        for (int i = 0; i < 600; i++) fsum += female(i % 30) * (long) male(i % 25);
        System.out.println("F*M sum = " + fsum);
        System.out.println("Q(1000) = " + q(1000) + " Q(1999) = " + q(1999));
        System.out.println("p(100) = " + partitions(100, 100) + " p(300) = " + partitions(300, 300));
        Node t = build(16, 1);
        System.out.println("tree height " + height(t) + " leaves " + countLeaves(t) + " sum " + sumTree(t));
        long g = 0;
        for (long a = 1; a < 3000; a += 7) g += gcdRec(a * 1234567L, (a + 13) * 7654321L);
        System.out.println("gcd sum = " + g);
        int[] moves = new int[2];
        hanoi(16, 'A', 'C', 'B', moves);
        System.out.println("hanoi moves = " + moves[0] + " hash " + moves[1]);
        int d1 = depthUntilOverflow(0);
        int d2 = depthUntilOverflow(0);
        System.out.println("overflow caught " + (d1 > 1000) + " " + (d2 > 1000));
        System.out.println("isEven still works: " + isEven(1000));
    }
}
