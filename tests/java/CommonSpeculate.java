// Values computed on the fall-through path of a forward branch, and again
// further on, computed once ahead of the branch; values whose computation
// is only safe because of the branch (a division by a tested divisor, a
// field of a tested reference, an element behind a bounds test) stay where
// they are.
public class CommonSpeculate {
    static class Node {
        int v;
        Node(int v) { this.v = v; }
    }

    // x * y on the first arm of each test: one multiplication per pass.
    static int twoTests(int[] a, int x, int y) {
        int s = 0;
        for (int i = 0; i < a.length; i++) {
            int v = a[i];
            if (v > 0)
                s += x * y;
            if (v < 2)
                s -= x * y;
        }
        return s;
    }

    // Long and shifted forms, and a division by a constant.
    static long wide(int[] a, long p, int k) {
        long s = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] != 0)
                s += (p << 3) + k / 7;
            if (a[i] > -1)
                s ^= (p << 3) + k / 7;
        }
        return s;
    }

    // The divisor is tested on the path that divides: a zero divisor must
    // not raise.
    static int guardedDivide(int[] a, int d) {
        int s = 0;
        for (int i = 0; i < a.length; i++) {
            if (d != 0)
                s += a[i] / d;
            if (a[i] > 0 && d != 0)
                s += 100 / d;
        }
        return s;
    }

    // The reference and the index are tested on the path that reads.
    static int guardedLoads(Node n, int[] b, int j, int[] a) {
        int s = 0;
        for (int i = 0; i < a.length; i++) {
            if (n != null)
                s += n.v * 3;
            if (j < b.length)
                s += b[j];
            if (a[i] > 0 && n != null)
                s += n.v * 3;
            if (a[i] > 1 && j < b.length)
                s += b[j];
        }
        return s;
    }

    public static void main(String[] args) {
        int[] a = new int[12];
        for (int i = 0; i < a.length; i++)
            a[i] = (i % 4) - 1;
        int[] b = {5, 6, 7};
        Node n = new Node(9);
        long t = 0;
        for (int r = 0; r < 4000; r++) {
            t += twoTests(a, r, 7);
            t += wide(a, r * 3L, r);
            t += guardedDivide(a, r % 3);
            t += guardedLoads(r % 5 == 0 ? null : n, b, r % 5, a);
        }
        System.out.println(t);
        System.out.println(twoTests(a, 3, 4) + " " + wide(a, 5, 6) + " " + guardedDivide(a, 0) + " "
                           + guardedLoads(null, b, 7, a) + " " + guardedLoads(n, b, 2, a));
    }
}
