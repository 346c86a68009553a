// Element stores whose value is the local they index with (a[i] = i): the
// compiled store reads both from one register.  Each element width, a
// value that stays live after the store and one that dies at it, indices
// past either end (the exception names the index), and i + 1 stored at
// i = Integer.MAX_VALUE - k, wrapping to MIN_VALUE.  t[i] = i + 1 in a
// counted loop is also the shape whose commoned i = i + 1 is copied into the
// register the loop's head wants i in.
public class StoreIndexValue {
    static void p(String s) { System.out.println(s); }

    static int fillInt(int[] a, int from, int to) {
        int i;
        for (i = from; i < to; i++) a[i] = i;
        return i;                                   // live after the stores
    }
    static void fillByte(byte[] a, int from, int to) { for (int i = from; i < to; i++) a[i] = (byte) i; }
    static void fillChar(char[] a, int from, int to) { for (int i = from; i < to; i++) a[i] = (char) i; }
    static void fillShort(short[] a, int from, int to) { for (int i = from; i < to; i++) a[i] = (short) i; }
    static void fillLong(long[] a, int from, int to) { for (int i = from; i < to; i++) a[i] = i; }
    static void fillNext(int[] t, int from, int to) { for (int i = from; i < to; i++) t[i] = i + 1; }

    // One store outside a loop; k dies at it.
    static void storeAt(int[] a, int k) { a[k] = k; }
    static void storeAtByte(byte[] a, int k) { a[k] = (byte) k; }

    // The same store under register pressure: many values live across it.
    static int crowded(int[] a, int n, int s) {
        int x1 = s + 1, x2 = s * 3, x3 = s ^ 5, x4 = s - 7, x5 = s << 2;
        for (int i = 0; i < n; i++) {
            a[i] = i;
            x1 += i; x2 ^= x1; x3 += x2 >>> 3; x4 -= x3; x5 += x4 & i;
        }
        return x1 ^ x2 ^ x3 ^ x4 ^ x5;
    }

    // i + 1 near the top of the int range: the stored values wrap.
    static void nearMax(int[] t, int base, int count) {
        for (int i = base; i != base + count; i++) t[i - base] = i + 1;
    }

    static long sum(int[] a) { long s = 0; for (int v : a) s = s * 31 + v; return s; }
    static long sum(byte[] a) { long s = 0; for (int v : a) s = s * 31 + v; return s; }
    static long sum(char[] a) { long s = 0; for (int v : a) s = s * 31 + v; return s; }
    static long sum(short[] a) { long s = 0; for (int v : a) s = s * 31 + v; return s; }
    static long sum(long[] a) { long s = 0; for (long v : a) s = s * 31 + v; return s; }

    // from, to: in range, an empty range, past the end, below 0.
    static final int[][] RANGES = {{0, 300}, {5, 5}, {290, 301}, {-3, 4}, {299, 300}, {0, 1}};

    static final String[] FIRST = new String[RANGES.length];

    // Round 0 prints; the later (compiled) rounds must give the same lines.
    static void fills(int round) {
        for (int j = 0; j < RANGES.length; j++) {
            int[] r = RANGES[j];
            int from = r[0], to = r[1];
            String tag = "[" + from + "," + to + ")";
            int[] ia = new int[300];
            byte[] ba = new byte[300];
            char[] ca = new char[300];
            short[] sa = new short[300];
            long[] la = new long[300];
            int[] na = new int[300];
            String out = tag;
            try { out += " int " + fillInt(ia, from, to); } catch (ArrayIndexOutOfBoundsException e) { out += " int AIOOBE " + e.getMessage(); }
            try { fillByte(ba, from, to); out += " byte ok"; } catch (ArrayIndexOutOfBoundsException e) { out += " byte AIOOBE " + e.getMessage(); }
            try { fillChar(ca, from, to); out += " char ok"; } catch (ArrayIndexOutOfBoundsException e) { out += " char AIOOBE " + e.getMessage(); }
            try { fillShort(sa, from, to); out += " short ok"; } catch (ArrayIndexOutOfBoundsException e) { out += " short AIOOBE " + e.getMessage(); }
            try { fillLong(la, from, to); out += " long ok"; } catch (ArrayIndexOutOfBoundsException e) { out += " long AIOOBE " + e.getMessage(); }
            try { fillNext(na, from, to); out += " next ok"; } catch (ArrayIndexOutOfBoundsException e) { out += " next AIOOBE " + e.getMessage(); }
            out += " sums " + sum(ia) + " " + sum(ba) + " " + sum(ca) + " " + sum(sa) + " " + sum(la) + " " + sum(na)
                + " b[200]=" + ba[200] + " c[200]=" + (int) ca[200] + " s[200]=" + sa[200] + " b[299]=" + ba[299];
            if (round == 0) {
                FIRST[j] = out;
                p(out);
            } else if (!out.equals(FIRST[j])) {
                p("round " + round + " differs: " + out);
            }
        }
    }

    public static void main(String[] args) {
        // Enough rounds that the methods are compiled while they run.
        for (int round = 0; round < 30; round++)
            fills(round);

        int[] a = new int[8];
        byte[] b = new byte[200];
        int[] ks = {0, 7, 8, -1, 2147483647, -2147483648};
        for (int k : ks) {
            String out = "storeAt " + k;
            try { storeAt(a, k); out += " ok a[k]=" + a[k]; } catch (ArrayIndexOutOfBoundsException e) { out += " AIOOBE " + e.getMessage(); }
            try { storeAtByte(b, k + 130); out += " byte ok " + b[k + 130]; } catch (ArrayIndexOutOfBoundsException e) { out += " byte AIOOBE " + e.getMessage(); }
            p(out);
        }

        int[] c = new int[64];
        int h = 0;
        for (int round = 0; round < 50; round++)
            h += crowded(c, 64, round);
        p("crowded " + h + " " + sum(c));
        try { crowded(c, 65, 1); } catch (ArrayIndexOutOfBoundsException e) { p("crowded AIOOBE " + e.getMessage()); }

        int[] t = new int[4];
        nearMax(t, Integer.MAX_VALUE - 3, 4);
        p("nearMax " + t[0] + " " + t[1] + " " + t[2] + " " + t[3]);
        int[] big = new int[3];
        try { fillNext(big, Integer.MAX_VALUE - 1, Integer.MAX_VALUE); } catch (ArrayIndexOutOfBoundsException e) { p("next at MAX-1 AIOOBE " + e.getMessage()); }
        try { fillInt(big, Integer.MAX_VALUE - 1, Integer.MAX_VALUE); } catch (ArrayIndexOutOfBoundsException e) { p("int at MAX-1 AIOOBE " + e.getMessage()); }
        try { storeAt(big, Integer.MAX_VALUE); } catch (ArrayIndexOutOfBoundsException e) { p("storeAt MAX AIOOBE " + e.getMessage()); }
    }
}
