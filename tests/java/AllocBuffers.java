// Allocation from the threads' allocation buffers in a small heap (-Xmx8m):
// blocks handed out again after a collection read zero; arrays of every
// element type either side of 1 KB blocks (the largest bumped inline) have
// their lengths, types and zero contents; object arrays keep their element
// class for the array-store check; three threads allocate through many
// collections and keep what they hold intact.
public class AllocBuffers {
    static final class Node {
        int a;
        long b;
        Object c;
        Node next;
    }

    static int len(int n) { return n; }     // a length the compiler cannot see

    // Fills blocks with non-zero values and drops them, many heaps' worth,
    // then checks that fresh blocks read zero.
    static void freshBlocksReadZero() {
        int bad = 0;
        for (int round = 0; round < 40; round++) {
            for (int i = 0; i < 2000; i++) {
                int[] x = new int[len(20 + (i & 63))];
                for (int k = 0; k < x.length; k++) x[k] = -1;
                Node n = new Node();
                n.a = -1; n.b = -1L; n.c = x; n.next = n;
                long[] y = new long[7];
                y[0] = y[6] = Long.MIN_VALUE;
            }
            int[] x = new int[len(20 + (round & 63))];
            for (int k = 0; k < x.length; k++) if (x[k] != 0) bad++;
            long[] y = new long[7];
            for (int k = 0; k < 7; k++) if (y[k] != 0) bad++;
            Node n = new Node();
            if (n.a != 0 || n.b != 0 || n.c != null || n.next != null) bad++;
            Object[] o = new Object[len(33)];
            for (int k = 0; k < o.length; k++) if (o[k] != null) bad++;
        }
        System.out.println("fresh blocks read zero: " + (bad == 0) + " " + bad);
    }

    // Lengths either side of a 1 KB block, (data + 19) & ~7 <= 1024: d = 0
    // is the first length above it.
    static void sizesAroundOneKilobyte() {
        StringBuffer sb = new StringBuffer();
        for (int d = -2; d <= 2; d++) {
            byte[] b = new byte[len(1013 + d)];
            boolean[] z = new boolean[len(1013 + d)];
            char[] c = new char[len(507 + d)];
            short[] s = new short[len(507 + d)];
            int[] i = new int[len(254 + d)];
            float[] f = new float[len(254 + d)];
            long[] l = new long[len(127 + d)];
            double[] g = new double[len(127 + d)];
            String[] r = new String[len(253 + d)];
            long sum = 0;
            b[b.length - 1] = 1; z[z.length - 1] = true; c[c.length - 1] = 'c'; s[s.length - 1] = -1;
            i[i.length - 1] = Integer.MIN_VALUE; f[f.length - 1] = -0.0f; l[l.length - 1] = Long.MAX_VALUE;
            g[g.length - 1] = Double.NaN; r[r.length - 1] = "r";
            for (int k = 0; k < b.length - 1; k++) sum += b[k] + (z[k] ? 1 : 0);
            for (int k = 0; k < c.length - 1; k++) sum += c[k] + s[k];
            for (int k = 0; k < i.length - 1; k++) sum += i[k] + (long) f[k];
            for (int k = 0; k < l.length - 1; k++) sum += l[k] + (long) g[k];
            for (int k = 0; k < r.length - 1; k++) if (r[k] != null) sum++;
            sb.append(d).append(':').append(b.length).append(',').append(z.length).append(',')
              .append(c.length).append(',').append(s.length).append(',').append(i.length).append(',')
              .append(f.length).append(',').append(l.length).append(',').append(g.length).append(',')
              .append(r.length).append(" sum=").append(sum)
              .append(" last=").append(b[b.length - 1]).append(z[z.length - 1]).append(c[c.length - 1])
              .append(s[s.length - 1]).append(i[i.length - 1]).append(1 / f[f.length - 1])
              .append(l[l.length - 1]).append(g[g.length - 1]).append(r[r.length - 1]).append('\n');
        }
        // Constant lengths: the same boundaries.
        byte[] b1 = new byte[1012], b2 = new byte[1013];
        int[] i1 = new int[253], i2 = new int[254];
        long[] l1 = new long[126], l2 = new long[127];
        Object[] o1 = new Object[252], o2 = new Object[253];
        char[] c0 = new char[0];
        double[] g0 = new double[0];
        sb.append("constant: ").append(b1.length).append(',').append(b2.length).append(',')
          .append(i1.length).append(',').append(i2.length).append(',').append(l1.length).append(',')
          .append(l2.length).append(',').append(o1.length).append(',').append(o2.length).append(',')
          .append(c0.length).append(',').append(g0.length)
          .append(' ').append(b1[1011] + b2[1012] + i1[252] + i2[253] + l1[125] + l2[126])
          .append(o1[251] == null && o2[252] == null);
        System.out.println(sb);
        // Types: the header byte tells the arrays apart.
        Object[] all = { new byte[len(3)], new char[3], new int[len(300)], new long[200],
                         new String[len(3)], new Object[300], new int[len(2)][] };
        StringBuffer t = new StringBuffer();
        for (int k = 0; k < all.length; k++) {
            Object a = all[k];
            t.append(a instanceof byte[]).append(a instanceof char[]).append(a instanceof int[])
             .append(a instanceof long[]).append(a instanceof String[]).append(a instanceof Object[])
             .append(a instanceof int[][]).append(' ');
        }
        System.out.println(t);
    }

    static String store(Object[] a, int k, Object v) {
        try {
            a[k] = v;
            return "ok";
        } catch (ArrayStoreException e) {
            return "ASE";
        }
    }

    // The array-store check reads the element class after the elements.
    static void storeChecks() {
        StringBuffer sb = new StringBuffer();
        Object[][] arrays = { new String[3], new String[len(3)], new String[252], new String[len(253)],
                              new Integer[len(0) + 1], new Number[len(7)], new Object[len(251)] };
        for (int k = 0; k < arrays.length; k++) {
            Object[] a = arrays[k];
            int last = a.length - 1;
            sb.append(store(a, last, "s")).append(store(a, 0, Integer.valueOf(5)))
              .append(store(a, last, new Object())).append(store(a, 0, null)).append(' ');
        }
        System.out.println(sb);
    }

    static final class Worker extends Thread {
        final int id;
        long result;
        Worker(int id) { this.id = id; }
        public void run() {
            Object[] keep = new Object[64];
            long sum = 0;
            for (int i = 0; i < 60000; i++) {
                int n = (i * 7 + id) % 300;
                int[] x = new int[len(n)];
                if (n > 0) x[n - 1] = i;
                Node node = new Node();
                node.a = i;
                node.c = x;
                byte[] big = new byte[len(900 + (i & 255))];
                big[big.length - 1] = (byte) i;
                sum += x.length + node.a + big[big.length - 1] + big[0];
                if (i % 97 == 0) {
                    Node old = (Node) keep[(i / 97) & 63];
                    if (old != null) {
                        int[] ox = (int[]) old.c;
                        sum += old.a + ox.length + (ox.length > 0 ? ox[ox.length - 1] : 0);
                    }
                    keep[(i / 97) & 63] = node;
                }
            }
            for (int k = 0; k < keep.length; k++) {
                Node old = (Node) keep[k];
                if (old != null) sum += old.a + ((int[]) old.c).length;
            }
            result = sum;
        }
    }

    static void threads() throws Exception {
        Worker[] w = new Worker[3];
        for (int k = 0; k < w.length; k++) w[k] = new Worker(k);
        for (int k = 0; k < w.length; k++) w[k].start();
        for (int k = 0; k < w.length; k++) w[k].join();
        for (int k = 0; k < w.length; k++) System.out.println("worker " + k + ": " + w[k].result);
    }

    public static void main(String[] args) throws Exception {
        freshBlocksReadZero();
        sizesAroundOneKilobyte();
        storeChecks();
        threads();
    }
}
