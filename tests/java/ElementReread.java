// An element read twice where x87 arithmetic takes it as its memory operand
// (fmul m64): the compiled code reads the element again instead of keeping
// the first read in a temporary, and an index j + 1 read only by accesses
// folds into their displacement.  The reads must still see a store between
// them (the same element, or one that may alias it through another
// reference or another index), the edge values must come through (NaN,
// -0.0, infinities), and j + 1 at the array's end must raise with the
// index.  The values keep every product and sum exact, so the x87's wider
// intermediates give the same bits as OpenJDK.
public class ElementReread {
    static void p(String s) { System.out.println(s); }

    // The radix-2 butterfly of an FFT: a[j] and a[j + 1] read twice each.
    static void butterfly(double[] a, int n, int step, double wr, double wi) {
        for (int b = 0; b < n; b += step) {
            int i = 2 * b, j = 2 * (b + 1);
            double tr = wr * a[j] - wi * a[j + 1];
            double ti = wr * a[j + 1] + wi * a[j];
            a[j] = a[i] - tr;
            a[j + 1] = a[i + 1] - ti;
            a[i] += tr;
            a[i + 1] += ti;
        }
    }

    static void butterflyF(float[] a, int n, int step, float wr, float wi) {
        for (int b = 0; b < n; b += step) {
            int i = 2 * b, j = 2 * (b + 1);
            float tr = wr * a[j] - wi * a[j + 1];
            float ti = wr * a[j + 1] + wi * a[j];
            a[j] = a[i] - tr;
            a[j + 1] = a[i + 1] - ti;
            a[i] += tr;
            a[i + 1] += ti;
        }
    }

    // A store between the two reads: into the element itself, into c[k]
    // (c may be a, k may be i), or none.
    static double storeBetween(double[] a, double[] c, int i, int k, double v) {
        double x = a[i] * 2.0;
        a[i] = v;
        double y = a[i] * 4.0;
        c[k] = v + 1.0;
        double z = a[i] - 0.5;
        return x + y + z;
    }

    static float storeBetweenF(float[] a, float[] c, int i, int k, float v) {
        float x = a[i] * 2.0f;
        c[k] = v;
        float y = a[i] / 4.0f;
        return x + y;
    }

    // Reads a compare takes, beside arithmetic ones.
    static double compared(double[] a, int i) {
        double s = 0;
        if (a[i] < a[i + 1]) s = a[i] * 3.0 + a[i + 1];
        else s = a[i + 1] * 3.0 - a[i];
        return s;
    }

    // One read that x87 arithmetic does not take (a call, a conversion, a
    // store of the value elsewhere): the value may be kept.
    static double mixed(double[] a, double[] out, int i) {
        double x = a[i] * 0.5;
        out[i] = a[i];
        long bits = Double.doubleToLongBits(a[i]);
        return x + a[i] + (bits & 1);
    }

    // j + 1 and j - 1 read only as indexes, up to the array's end.
    static double neighbours(double[] a, int from, int to) {
        double s = 0;
        for (int j = from; j < to; j++) {
            s += a[j + 1] * 2.0 - a[j - 1];
            a[j + 1] = a[j + 1] + 0.25;
            a[j - 1] = a[j + 1] - a[j - 1];
        }
        return s;
    }

    static String bits(double d) { return Long.toHexString(Double.doubleToLongBits(d)); }
    static String bits(float f) { return Integer.toHexString(Float.floatToIntBits(f)); }

    static String all(double[] a) {
        StringBuilder sb = new StringBuilder();
        for (double d : a) sb.append(' ').append(bits(d));
        return sb.toString();
    }
    static String all(float[] a) {
        StringBuilder sb = new StringBuilder();
        for (float f : a) sb.append(' ').append(bits(f));
        return sb.toString();
    }

    static final double NAN = Double.NaN, INF = Double.POSITIVE_INFINITY;
    static final double[][] DATA = {
        {1.0, 2.0, 0.5, -1.5, 3.0, 0.25, -2.0, 4.0},
        {-0.0, 0.0, -0.0, -0.0, 0.0, -0.0, 0.0, 0.0},
        {NAN, 1.0, 2.0, NAN, 0.5, 0.5, -0.0, 1.0},
        {INF, -INF, 1.0, 0.0, -0.0, INF, 2.0, -1.0},
    };
    static final double[][] TWIDDLES = {{1.0, 0.0}, {0.5, -1.5}, {-0.0, 0.0}, {0.0, -0.0}};

    static String round() {
        StringBuilder out = new StringBuilder();
        for (double[] d : DATA)
            for (double[] w : TWIDDLES) {
                double[] a = d.clone();
                butterfly(a, 4, 2, w[0], w[1]);
                float[] f = new float[d.length];
                for (int k = 0; k < f.length; k++) f[k] = (float) d[k];
                butterflyF(f, 4, 2, (float) w[0], (float) w[1]);
                out.append("bf").append(all(a)).append(" |").append(all(f)).append('\n');
            }
        for (double v : new double[] {3.0, -0.0, NAN}) {
            double[] a = {1.5, -2.0, 0.0};
            double[] other = {7.0, 7.0, 7.0};
            out.append("between ").append(bits(v));
            out.append(" self ").append(bits(storeBetween(a, a, 1, 1, v))).append(all(a));
            a = new double[] {1.5, -2.0, 0.0};
            out.append(" alias ").append(bits(storeBetween(a, a, 1, 2, v))).append(all(a));
            a = new double[] {1.5, -2.0, 0.0};
            out.append(" other ").append(bits(storeBetween(a, other, 1, 1, v))).append(all(a)).append(all(other));
            float[] fa = {1.5f, -2.0f, 0.0f};
            out.append(" f-self ").append(bits(storeBetweenF(fa, fa, 0, 0, (float) v)));
            fa = new float[] {1.5f, -2.0f, 0.0f};
            out.append(" f-other ").append(bits(storeBetweenF(fa, new float[3], 0, 0, (float) v))).append('\n');
        }
        for (double[] d : DATA) {
            double[] o = new double[d.length];
            out.append("cmp");
            for (int k = 0; k + 1 < d.length; k++) out.append(' ').append(bits(compared(d, k)));
            out.append(" mixed");
            for (int k = 0; k < d.length; k++) out.append(' ').append(bits(mixed(d, o, k)));
            out.append(all(o)).append('\n');
        }
        int[][] ranges = {{1, 7}, {1, 8}, {0, 3}, {6, 7}, {3, 3}};
        for (int[] r : ranges) {
            double[] a = {1.0, 2.0, 0.5, -1.5, 3.0, 0.25, -2.0, 4.0};
            out.append("neighbours [").append(r[0]).append(',').append(r[1]).append(")");
            try {
                out.append(' ').append(bits(neighbours(a, r[0], r[1])));
            } catch (ArrayIndexOutOfBoundsException e) {
                out.append(" AIOOBE ").append(e.getMessage());
            }
            out.append(all(a)).append('\n');
        }
        try {
            butterfly(new double[7], 3, 2, 1.0, 0.0);   // b = 2: j = 6 is the last, j + 1 past the end
        } catch (ArrayIndexOutOfBoundsException e) {
            out.append("butterfly past the end AIOOBE ").append(e.getMessage()).append('\n');
        }
        return out.toString();
    }

    public static void main(String[] args) {
        String first = round();
        System.out.print(first);
        // Enough rounds that the methods are compiled while they run.
        for (int r = 1; r < 40; r++) {
            String again = round();
            if (!again.equals(first)) {
                p("round " + r + " differs:");
                System.out.print(again);
                break;
            }
        }
        p("done");
    }
}
