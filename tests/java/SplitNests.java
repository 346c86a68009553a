// Imperfect nests that the loop stage splits: the outer level, which picks
// a value through a chain of conditionals, becomes a collapsed region around
// the inner level.  The inner loop's blocks were once left marked as the
// region's, so that the compiled inner loop ran only once per outer trip.
// The inner loops here run over constant arrays (their bound folds to a
// constant) and over computed bounds, with calls in the body or without.
// Under the default options at threshold 0 the inner loops stopped after
// their first trip.
public class SplitNests {
    static final StringBuilder out = new StringBuilder();

    static String probe(Object k, int s) {
        return k + "@" + s;
    }

    // A chain of instanceof tests picks the name, calls in the inner body.
    static void names(Object[] keys, int n) {
        for (final Object k : keys) {
            String name = k instanceof int[] ? "arr" : k instanceof Long ? k + "L" : String.valueOf(k);
            out.append("k ").append(name).append('\n');
            for (final int s : new int[] {0, 2, n - 1, n, -1, Integer.MIN_VALUE})
                out.append(' ').append(probe(name, s));
            out.append('\n');
        }
    }

    // Two conditionals before an inner loop over a constant array.
    static int picks(Object[] keys) {
        int sum = 0;
        for (final Object k : keys) {
            int w = k == null ? 1 : k instanceof Long ? 2 : 3;
            for (final int s : new int[] {0, 2, 5})
                sum = sum * 7 + w * 10 + s;
        }
        return sum;
    }

    // A computed inner bound, and an outer level that also works after it.
    static long counted(int[] bounds) {
        long sum = 0;
        for (int i = 0; i < bounds.length; i++) {
            int b = bounds[i] < 0 ? -bounds[i] : bounds[i] > 6 ? 6 : bounds[i];
            for (int j = 0; j < b; j++)
                sum = sum * 3 + i * 11 + j;
            sum += b;
        }
        return sum;
    }

    // Every round must print what the first printed; by the later rounds the
    // methods run compiled, also under the default thresholds.
    public static void main(String[] args) {
        Object[] keys = {"a", null, new int[] {1, 2}, Long.valueOf(5), Integer.valueOf(9)};
        int[] bounds = {0, 1, 3, -4, 9, 2};
        String first = null;
        int differing = 0;
        for (int round = 0; round < 300; round++) {
            out.setLength(0);
            names(keys, 4);
            out.append("picks ").append(picks(keys)).append(" counted ").append(counted(bounds)).append('\n');
            String text = out.toString();
            if (first == null) {
                first = text;
                System.out.print(text);
            } else if (!text.equals(first) && differing++ < 2) {
                System.out.print("round " + round + " differs:\n" + text);
            }
        }
        System.out.println("rounds differing " + differing);
    }
}
