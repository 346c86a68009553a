// Field, static and array-element loads read by the very next compare or
// x87 operation straight from memory: byte, short and char elements
// compared at their own width where that keeps the int answer (and widened
// where it does not), int fields and statics compared in place, and float
// and double elements, fields and statics as the memory operand of add,
// subtract, multiply and divide.  Edge values come from arguments, fields
// and arrays; each kernel runs often enough to be compiled at the default
// threshold, and a null array and a bad index still raise from the checks
// in front of the folded load.
public class MemFold {
    static final byte[] BYTES = {Byte.MIN_VALUE, -120, -1, 0, 1, 32, 'x', 100, 127, Byte.MAX_VALUE, 'x', -128};
    static final short[] SHORTS = {Short.MIN_VALUE, -1, 0, 1, 255, 256, -256, Short.MAX_VALUE, -1, Short.MIN_VALUE};
    static final char[] CHARS = {0, ' ', 'a', 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, ' ', 0xFFFF};
    static final double[] DOUBLES = {0.0, -0.0, 1.0, -1.5, Double.NaN, Double.MIN_VALUE, -Double.MIN_VALUE,
        Double.MAX_VALUE, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, 2.2250738585072014E-308, 1e-300, 3.0};
    static final float[] FLOATS = {0.0f, -0.0f, 1.0f, -1.5f, Float.NaN, Float.MIN_VALUE, -Float.MIN_VALUE,
        Float.MAX_VALUE, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY, 1.17549435E-38f, 1e-30f, 3.0f};
    static final double[] SMALL = {Double.MIN_VALUE, -0.0, 1e-300, 2.2250738585072014E-308, -Double.MIN_VALUE, 0.0};

    byte bf; short sf; char cf; int inf; float ff; double df;
    static int sInt; static char sChar; static double sDouble; static float sFloat;

    // Byte elements against character and byte constants, and one that no
    // byte holds (200: compared widened).  One compare a loop, so that each
    // element load has a single use.
    static int byteConsts(byte[] b) {
        int n = 0;
        for (int i = 0; i < b.length; i++) if (b[i] == 'x') n += 1;
        for (int i = 0; i < b.length; i++) if (b[i] < 0) n += 10;
        for (int i = 0; i < b.length; i++) if (b[i] > 100) n += 100;
        for (int i = 0; i < b.length; i++) if (b[i] != -1) n += 1000;
        for (int i = 0; i < b.length; i++) if (b[i] >= -128) n += 10000;
        for (int i = 0; i < b.length; i++) if (b[i] == 200) n += 100000;
        return n;
    }

    // Neighbouring elements of one kind: one read into a register, the next
    // compared with it in memory at the element's width.
    static int byteNeighbours(byte[] b) {
        int n = 0;
        for (int i = 0; i + 1 < b.length; i++) if (b[i] < b[i + 1]) n += 1;
        for (int i = 0; i + 1 < b.length; i++) if (b[i] == b[i + 1]) n += 100;
        return n;
    }

    static int shortNeighbours(short[] s) {
        int n = 0;
        for (int i = 0; i + 1 < s.length; i++) if (s[i] < s[i + 1]) n += 1;
        for (int i = 0; i + 1 < s.length; i++) if (s[i] >= s[i + 1]) n += 100;
        for (int i = 0; i + 1 < s.length; i++) if (s[i] == s[i + 1]) n += 10000;
        for (int i = 0; i < s.length; i++) if (s[i] < 0) n += 1000000;
        return n;
    }

    // Char elements are zero-extended: 0xFFFF is above every other char.
    static int charNeighbours(char[] c) {
        int n = 0;
        for (int i = 0; i + 1 < c.length; i++) if (c[i] < c[i + 1]) n += 1;
        for (int i = 0; i + 1 < c.length; i++) if (c[i] > c[i + 1]) n += 100;
        for (int i = 0; i + 1 < c.length; i++) if (c[i] == c[i + 1]) n += 10000;
        for (int i = 0; i < c.length; i++) if (c[i] == ' ') n += 1000000;
        return n;
    }

    // An element against an argument of the same kind (its definition is
    // not a load: the element is compared widened).
    static int charArg(char[] c, char k, byte[] b, byte kb) {
        int n = 0;
        for (int i = 0; i < c.length; i++)
            if (c[i] <= k) n++;
        for (int i = 0; i < b.length; i++)
            if (b[i] > kb) n += 100;
        return n;
    }

    // Int fields and statics (byte, short and char fields are whole words).
    static int fieldCompares(MemFold p, int k) {
        int n = 0;
        if (p.bf == -1) n += 1;
        if (p.sf < 0) n += 10;
        if (p.cf > 0x7FFF) n += 100;
        if (p.inf == k) n += 1000;
        if (sInt < k) n += 10000;
        if (sChar == 0xFFFF) n += 100000;
        return n;
    }

    static double dsum(double[] a) {
        double s = 0;
        for (int i = 0; i < a.length; i++) s += a[i];
        return s;
    }

    static double dops(double[] a, double x) {
        double s = 0;
        for (int i = 0; i < a.length; i++) {
            double t = x * a[i];
            double u = x / a[i];
            double v = x - a[i];
            s = s + bits(t) + bits(u) + bits(v);
        }
        return s;
    }

    static double dot(double[] a, double[] b) {
        double s = 0;
        for (int i = 0; i < a.length; i++) s += a[i] * b[i];
        return s;
    }

    static float fops(float[] a, float x) {
        float s = 0;
        for (int i = 0; i < a.length; i++) {
            float t = x * a[i];
            float u = x / a[i];
            float v = x - a[i];
            float w = x + a[i];
            s = s + fbits(t) + fbits(u) + fbits(v) + fbits(w);
        }
        return s;
    }

    // Double and float fields and statics.
    static double fieldOps(MemFold p, double x, float y) {
        double a = x * p.df;
        double b = x / p.df;
        float c = y - p.ff;
        float d = y * p.ff;
        double e = x + sDouble;
        float f = y / sFloat;
        return bits(a) + bits(b) + fbits(c) + fbits(d) + bits(e) + fbits(f);
    }

    // A hash of the exact bits (NaNs all the same, -0.0 apart from 0.0).
    static double bits(double v) { long l = Double.doubleToLongBits(v); return (double) ((l ^ (l >>> 29)) & 0xFFFFF); }
    static float fbits(float v) { int l = Float.floatToIntBits(v); return (float) ((l ^ (l >>> 13)) & 0xFFF); }

    static String raise(byte[] b, double[] d, int i) {
        try {
            int n = 0;
            if (b[i] == 'x') n++;
            double s = 1.0 + d[i];
            return "none " + n + " " + s;
        } catch (NullPointerException e) {
            return "NullPointerException";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "ArrayIndexOutOfBoundsException";
        }
    }

    static void run(boolean print) {
        MemFold p = new MemFold();
        StringBuilder out = new StringBuilder();
        out.append(byteConsts(BYTES)).append(' ').append(byteNeighbours(BYTES)).append(' ')
           .append(shortNeighbours(SHORTS)).append(' ').append(charNeighbours(CHARS)).append(' ')
           .append(charArg(CHARS, (char) 0x80, BYTES, (byte) -1)).append(' ')
           .append(charArg(CHARS, (char) 0xFFFF, BYTES, Byte.MAX_VALUE)).append('\n');
        byte[] bv = {-1, 0, 127, -128};
        short[] sv = {-1, Short.MIN_VALUE, Short.MAX_VALUE, 0};
        char[] cv = {0xFFFF, 0, 0x8000, 0x7FFF};
        int[] iv = {-1, Integer.MIN_VALUE, Integer.MAX_VALUE, 0};
        for (int k = 0; k < 4; k++) {
            p.bf = bv[k]; p.sf = sv[k]; p.cf = cv[k]; p.inf = iv[k];
            sInt = iv[(k + 1) & 3]; sChar = cv[(k + 2) & 3];
            out.append(fieldCompares(p, iv[k])).append(' ').append(fieldCompares(p, 0)).append(' ');
        }
        out.append('\n');
        out.append(bits(dsum(DOUBLES))).append(' ').append(dsum(SMALL)).append(' ').append(bits(dot(DOUBLES, DOUBLES))).append('\n');
        double[] xs = {0.0, -0.0, 1.0, Double.NaN, Double.MIN_VALUE, Double.MAX_VALUE, Double.NEGATIVE_INFINITY};
        for (double x : xs)
            out.append(dops(DOUBLES, x)).append(' ');
        out.append('\n');
        float[] ys = {0.0f, -0.0f, 1.0f, Float.NaN, Float.MIN_VALUE, Float.MAX_VALUE, Float.POSITIVE_INFINITY};
        for (float y : ys)
            out.append(fops(FLOATS, y)).append(' ');
        out.append('\n');
        for (int k = 0; k < DOUBLES.length; k++) {
            p.df = DOUBLES[k]; p.ff = FLOATS[k];
            sDouble = DOUBLES[(k + 3) % DOUBLES.length]; sFloat = FLOATS[(k + 5) % FLOATS.length];
            out.append(fieldOps(p, xs[k % xs.length], ys[(k + 1) % ys.length])).append(' ');
        }
        out.append('\n');
        if (print)
            System.out.print(out);
    }

    // Kept apart from run: a method with a handler is left out of the
    // folding, and so would run with raise inlined.
    static String raises() {
        byte[] b = {'x', 'y'};
        double[] d = {0.5, 0.25};
        return raise(b, d, 0) + " " + raise(b, d, 2) + " " + raise(null, d, 0) + " " + raise(b, null, 1) + " "
            + raise(b, d, -1);
    }

    public static void main(String[] args) {
        for (int i = 0; i < 450; i++) {
            run(false);
            raises();
        }
        run(true);
        System.out.println(raises());
    }
}
