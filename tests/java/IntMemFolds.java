// Int loads read by the instruction that uses them: x = x op t with t an
// element, field or static (add, sub, and, or, xor; t on either side of a
// commutative operator; the index computed from x itself), the zero test of
// x & mask (masks at and around the byte boundary, signed conditions), the
// loop test i < a.length, and bounds checks whose length read also checks
// the array for null (a null array mid-loop, an index out of range; the null
// check comes first).  Edge values 0, -1, MIN and MAX throughout.
public class IntMemFolds {
    static final int MIN = Integer.MIN_VALUE, MAX = Integer.MAX_VALUE;
    static final int[] EDGES = {0, -1, 1, MIN, MAX, MIN + 1, MAX - 1, 0x7F, 0x80, 0xFF, 0x100, -0x80, 0x12345678};
    static int sField = 7;
    int iField;
    byte[] bytes = {-128, -1, 0, 1, 127};
    char[] chars = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
    short[] shorts = {-32768, -1, 0, 1, 32767};

    // x = x op a[i] and x = a[i] op x for each operator over the edges.
    static int ops(int[] a, int x) {
        int h = 0;
        for (int i = 0; i < a.length; i++) {
            x = x + a[i];
            x = a[i] + x;
            x = x - a[i];
            x ^= a[i];
            x = a[i] ^ x;
            x |= a[i] >>> 3;
            x &= a[i] | 0x0F0F0F0F;
            x = (a[i] ^ 0x5A5A5A5A) & x;
            x = x + 0x3C3C3C3C;
            x = x - a[i];
            h = h * 31 + x;
            x = x + h;
        }
        return h;
    }

    // The index is computed from the value the operation overwrites.
    static int selfIndexed(int[] a, int x, int n) {
        for (int k = 0; k < n; k++) {
            x += a[x & 7];
            x ^= x >>> 5;
        }
        return x;
    }

    // i = i + a[i]: the index register is the destination itself.
    static int chase(int[] next, int i, int steps) {
        int s = 0;
        for (int k = 0; k < steps; k++) {
            i = i + next[i];
            s += i;
        }
        return s;
    }

    int fields(IntMemFolds o, int n) {
        int x = n;
        for (int k = 0; k < n; k++) {
            x = x + o.iField;
            x = sField - x;
            x = x - sField;
            x = o.iField ^ x;
            x += bytes[k % bytes.length];
            x -= chars[k % chars.length];
            x |= shorts[k % shorts.length] & 0x70;
            iField += 3;
        }
        return x;
    }

    // Zero tests of masked values: bit 7 set in the mask and the signed
    // conditions must see the 32-bit result.
    static int masks(int[] a) {
        int c = 0;
        for (int i = 0; i < a.length; i++) {
            int x = a[i];
            if ((x & 1) != 0) c += 1;
            if ((x & 0x7F) == 0) c += 2;
            if ((x & 0x80) != 0) c += 4;
            if ((x & 0xFF) == 0) c += 8;
            if ((x & 0x100) != 0) c += 16;
            if ((x & 0x80) < 0) c += 32;
            if ((x & 0x40) > 0) c += 64;
            if ((x & 0x7F) >= 0) c += 128;
            if ((x & MIN) < 0) c += 256;
            if ((x & -1) <= 0) c += 512;
            if ((x & 3) == 0) c += 1024;
            c *= 3;
        }
        return c;
    }

    // A hash loop: a table lookup added in place, a tested low bit with work
    // on both sides, and a test of bit 7 and of the sign bit.
    static int hash(int[] table, int n) {
        int h = 1;
        for (int i = 0; i < n; i++) {
            int x = h ^ (i * 31);
            x += table[x & 255];
            x ^= x >>> 7;
            if ((x & 1) != 0) h += x; else h -= x >> 3;
            if ((x & 0x80) != 0) h ^= 0x55; else h += 0x33;
            if ((x & MIN) != 0) h -= 7; else h ^= x;
            h = (h << 5) - h;
        }
        return h;
    }

    static int sumToLength(int[] a) {
        int s = 0;
        for (int i = 0; i < a.length; i++)
            s += a[i] * (i + 1);
        return s;
    }

    // The length read of a[k & 15] checks a for null: a null row raises
    // NullPointerException even where the index is out of range too.
    static int rowsMasked(int[][] rows, int n) {
        int s = 0;
        for (int r = 0; r < rows.length; r++) {
            int[] a = rows[r];
            for (int k = 0; k < n; k++)
                s += a[k & 15];
        }
        return s;
    }

    static int lengths(int[][] rows) {
        int s = 0;
        for (int r = 0; r < rows.length; r++)
            for (int i = 0; i < rows[r].length; i++)
                s += rows[r][i] ^ i;
        return s;
    }

    static void attempt(String what, int which, int[][] rows, int n) {
        try {
            System.out.println(what + ": " + (which == 0 ? rowsMasked(rows, n) : lengths(rows)));
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println(what + ": AIOOBE " + e.getMessage());
        } catch (NullPointerException e) {
            StackTraceElement t = e.getStackTrace()[0];
            System.out.println(what + ": NPE " + t.getMethodName() + ":" + t.getLineNumber());
        }
    }

    public static void main(String[] args) {
        int[] e = EDGES.clone();
        int[] next = {3, 1, -1, 2, -3, 0, 1, 0};
        IntMemFolds o = new IntMemFolds();
        o.iField = MAX;
        int[] full = new int[16];
        for (int i = 0; i < full.length; i++)
            full[i] = i * 0x01010101 - 5;
        for (int rep = 0; rep < 3; rep++) {
            for (int x : EDGES)
                System.out.println("ops " + x + ": " + ops(e, x) + " self " + selfIndexed(e, x, 40));
            System.out.println("chase " + chase(next, 0, 7));
            o.iField = MAX;
            sField = 7 + rep;
            System.out.println("fields " + o.fields(o, 9) + " " + o.fields(o, 0) + " " + o.iField);
            System.out.println("masks " + masks(e));
            int[] table = new int[256];
            for (int i = 0; i < table.length; i++)
                table[i] = EDGES[i % EDGES.length] ^ (i * 0x9E3779B1);
            System.out.println("hash " + hash(table, 300) + " " + hash(table, 0));
            System.out.println("length " + sumToLength(e) + " " + sumToLength(new int[0]));
            attempt("rows", 0, new int[][] {full, full}, 20);
            attempt("rows null mid", 0, new int[][] {full, null, full}, 20);
            attempt("rows short", 0, new int[][] {full, new int[3]}, 20);
            attempt("rows null, none read", 0, new int[][] {null}, 0);
            attempt("rows empty", 0, new int[][] {new int[0]}, 1);
            attempt("lengths", 1, new int[][] {e, full, new int[0]}, 0);
            attempt("lengths null mid", 1, new int[][] {e, null, full}, 0);
        }
    }
}
