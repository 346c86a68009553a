// Loops whose way out falls into a throw at the very end of the method: the
// throwing block runs into the method's exit, and loop reshaping adds blocks
// in the exit block's place, so that edge has to follow the exit block.
public class LoopThrowExit {
    static class Entry {
        final String name;
        final int[] shape;
        Entry(String name, int[] shape) { this.name = name; this.shape = shape; }
        int[] shape() { return shape.clone(); }
    }

    private final Entry[] entries;

    LoopThrowExit(Entry[] entries) { this.entries = entries; }

    private Entry[] entries(boolean all) { return all ? entries : entries.clone(); }

    private static boolean sameShape(int[] a, int[] b) {
        if (b == null) {
            return a.length == 0;
        }
        int i = a.length == b.length ? 0 : a.length + 1;
        while (i < a.length && a[i] == b[i]) {
            i++;
        }
        return i == a.length;
    }

    // A call in the body and a hit that returns from inside the loop.
    Entry find(boolean all, int[] shape) {
        Entry[] es = entries(all);
        for (int i = 0; i < es.length; i++) {
            if (sameShape(es[i].shape(), shape)) {
                return es[i];
            }
        }
        throw new IllegalArgumentException("no entry of shape " + describe(shape));
    }

    // The plain form: an index search over an int array.
    static int indexOf(int[] a, int v) {
        for (int i = 0; i < a.length; i++) {
            if (a[i] == v) {
                return i;
            }
        }
        throw new IllegalStateException("missing " + v);
    }

    // A controller of two tests (a null check, then the bound).
    static String describe(int[] a) {
        StringBuilder sb = new StringBuilder("[");
        for (int i = 0; a != null && i < a.length; i++) {
            if (i > 0) {
                sb.append(',');
            }
            sb.append(a[i]);
        }
        return sb.append(']').toString();
    }

    // A loop that only leaves by running out, then throws what it counted.
    static void countAndThrow(int n) {
        int sum = 0;
        int i = 0;
        while (i < n) {
            sum += i * i;
            i++;
        }
        throw new ArithmeticException("sum " + sum);
    }

    public static void main(String[] args) {
        Entry[] es = {
            new Entry("one", new int[] {1}), new Entry("pair", new int[] {2, 3}), new Entry("none", new int[0]),
        };
        LoopThrowExit t = new LoopThrowExit(es);
        int[][] shapes = {{2, 3}, {}, {1}, {3, 2}, null};
        int[] values = {4, 8, 15, 16, 23, 42};
        for (int round = 0; round < 3; round++) {
            StringBuilder line = new StringBuilder();
            for (int[] s : shapes) {
                for (int k = 0; k < 2; k++) {
                    try {
                        line.append(t.find(k == 0, s).name);
                    } catch (IllegalArgumentException e) {
                        line.append(e.getMessage());
                    }
                    line.append(' ');
                }
            }
            System.out.println(line);
            line.setLength(0);
            for (int v : new int[] {15, 42, 4, 7}) {
                try {
                    line.append(indexOf(values, v));
                } catch (IllegalStateException e) {
                    line.append(e.getMessage());
                }
                line.append(' ');
            }
            System.out.println(line + describe(values) + " " + describe(null) + " " + describe(new int[0]));
            for (int n : new int[] {0, 1, 5}) {
                try {
                    countAndThrow(n + round);
                } catch (ArithmeticException e) {
                    System.out.println(e.getMessage());
                }
            }
        }
    }
}
