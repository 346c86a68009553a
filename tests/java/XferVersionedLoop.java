// Loops that get hot on their first run: the interpreted activation goes on
// in compiled code inside the inner loop's body, past the point where the
// loop's entry tests would run, while the loop's later entries run them.
// In each method the first run continues after the transfer with the
// interpreter's int, long, double and reference locals; some arrays are
// shorter than the loop needs, so a read must throw at the right iteration
// with everything before it written.
public class XferVersionedLoop {
    static int[] filled(int n, int mul) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++)
            a[i] = i * mul + 1;
        return a;
    }

    // Reads a[i] for i below n: the array is too short when n > a.length.
    static String linear(int[] a, int[] out, int n, int rounds, long w, double d, String tag) {
        int s = 0, sums = 0;
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < n; i++) {
                s += a[i] ^ (int) w;
                w += i * 3L - s;
                d = d * 0.5 + a[i];
                out[i] = s + (int) (w >>> 20) + (int) d;
            }
            sums = sums * 31 + s;
        }
        return tag + " sums=" + sums + " s=" + s + " w=" + w + " d=" + d;
    }

    // Reads t[x & 255]: the table must hold 256 entries.
    static String masked(int[] t, int[] out, int n, long seed, double scale, Object tag) {
        int h = (int) seed;
        double acc = scale;
        for (int outer = 0; outer < n; outer++) {
            for (int i = 0; i < 20000; i++) {
                int x = h ^ (i * 31 + outer);
                x += t[x & 255];
                x ^= x >>> 7;
                if ((x & 1) != 0) h += x; else h -= x >> 3;
                h = (h << 5) - h;
                acc += (x & 15) * scale;
                out[i] = h;
            }
        }
        return tag + " h=" + h + " acc=" + acc + " seed=" + seed;
    }

    static void show(int[] out) {
        int written = 0;
        long hash = 0;
        for (int i = 0; i < out.length; i++) {
            written += out[i] != 0 ? 1 : 0;
            hash = hash * 31 + out[i];
        }
        System.out.println("  written " + written + " hash " + hash);
    }

    static void runLinear(int length, int n, long w, double d, String tag) {
        int[] out = new int[n];
        try {
            System.out.println(linear(filled(length, 7), out, n, 3, w, d, tag));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println(tag + " out of bounds");
        }
        show(out);
    }

    static void runMasked(int length, int n, long seed, double scale, String tag) {
        int[] out = new int[20000];
        try {
            System.out.println(masked(filled(length, 0x9E3779B1), out, n, seed, scale, tag));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println(tag + " out of bounds");
        }
        show(out);
    }

    public static void main(String[] args) {
        // The first run transfers with a short array, the next with a long one.
        runLinear(30000, 50000, Long.MIN_VALUE + 5, -0.0, "short");
        runLinear(50000, 50000, -1L, Double.MAX_VALUE, "long");
        runLinear(50000, 0, 1L << 40, Double.NaN, "empty");
        // The first run transfers with a full table, the next with a short one.
        runMasked(256, 3, 0x123456789L, 0.25, "full");
        runMasked(255, 3, -7L, -1.5, "short");
        runMasked(300, 2, Long.MAX_VALUE, 1e-310, "wide");
    }
}
