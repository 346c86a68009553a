// Loop-carried int locals recomputed from a copy of themselves
// (`h = (h << 5) - h`): the copy may take the local's register while the
// local's old value moves aside, so the local is back in its register at the
// back edge.  The old value is read after the copy, the copy is changed in
// place by shifts, masks and products, two locals are recomputed in one
// loop, the shapes where the copy does not become the new value, and a
// local kept after its loop; start values are the int edges, read from an
// array so nothing folds.
public class IntLoopRedefine {
    static final int[] EDGES = {0, 1, -1, 31, -31, 0x55555555, Integer.MIN_VALUE, Integer.MAX_VALUE,
                                Integer.MIN_VALUE + 1, Integer.MAX_VALUE - 1, 123456789, -987654321};

    // The copy flows back: shift, unsigned and signed shifts, a mask, a product.
    static int shl5Sub(int h, int n) { for (int i = 0; i < n; i++) h = (h << 5) - h; return h; }
    static int ushrSub(int h, int n) { for (int i = 0; i < n; i++) h = (h >>> 3) - h + i; return h; }
    static int sarSub(int h, int n) { for (int i = 0; i < n; i++) h = (h >> 31) - h ^ i; return h; }
    static int xorSub(int h, int n) { for (int i = 0; i < n; i++) h = (h ^ (i * 0x9E3779B1)) - h; return h; }
    static int mulAdd(int h, int n) { for (int i = 0; i < n; i++) h = (h * 31) + h; return h; }
    // Two steps on the copy before it becomes the local again.
    static int twoSteps(int h, int n) { for (int i = 0; i < n; i++) h = ((h << 7) ^ 0x5bd1e995) - h; return h; }

    // The old value is still read after the new one is made.
    static int oldKept(int h, int n)
    {
        int s = 0;
        for (int i = 0; i < n; i++) {
            int g = h;
            h = (h << 5) - h;
            s += g ^ h;
        }
        return s ^ h;
    }

    // Two locals recomputed in one loop, each read by the other.
    static int twoLocals(int h, int k, int n)
    {
        for (int i = 0; i < n; i++) {
            h = (h << 5) - h + k;
            k = (k >>> 2) - k ^ h;
        }
        return h * 7 + k;
    }

    // The copy does not become the local's value: the shifted side is subtracted.
    static int reversed(int h, int n) { for (int i = 0; i < n; i++) h = h - (h << 5); return h; }
    // The local is recomputed on one branch only.
    static int branchy(int h, int n)
    {
        for (int i = 0; i < n; i++) {
            if ((i & 1) != 0)
                h = (h << 3) - h;
            else
                h += i;
        }
        return h;
    }

    // Nested loops: the inner loop recomputes the local, the outer one reads it.
    static int nested(int h, int n)
    {
        int s = 0;
        for (int j = 0; j < n; j++) {
            for (int i = 0; i < n; i++)
                h = (h << 5) - h;
            s ^= h + j;
        }
        return s;
    }

    public static void main(String[] args)
    {
        int[] e = EDGES.clone();
        for (int round = 0; round < 3; round++) {
            boolean last = round == 2;
            StringBuilder b = new StringBuilder();
            for (int i = 0; i < e.length; i++) {
                int h = e[i];
                int n = 5 + i;
                b.setLength(0);
                b.append(h).append(':');
                b.append(' ').append(shl5Sub(h, n)).append(' ').append(ushrSub(h, n));
                b.append(' ').append(sarSub(h, n)).append(' ').append(xorSub(h, n));
                b.append(' ').append(mulAdd(h, n)).append(' ').append(twoSteps(h, n));
                b.append(' ').append(oldKept(h, n)).append(' ').append(twoLocals(h, e[e.length - 1 - i], n));
                b.append(' ').append(reversed(h, n)).append(' ').append(branchy(h, n));
                b.append(' ').append(nested(h, n));
                if (last)
                    System.out.println(b);
            }
        }
        // Long loops, enough iterations to reach compiled code in every mode.
        int s = 0;
        for (int r = 0; r < 200; r++)
            s += shl5Sub(r, 1000) ^ oldKept(r, 1000) ^ twoLocals(r, -r, 1000) ^ nested(r, 30);
        System.out.println("sum " + s);
    }
}
