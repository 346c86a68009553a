// Arrays of longs, shorts, bytes and chars with narrowing stores, compound
// assignments that wrap, sign and zero extension on loads, and copies.
public class NarrowArrays {
    public static void main(String[] args) {
        int n = 4096;
        byte[] b = new byte[n];
        short[] s = new short[n];
        char[] c = new char[n];
        long[] l = new long[n];
        int[] i32 = new int[n];
        boolean[] z = new boolean[n];
        for (int i = 0; i < n; i++) {
            int v = i * 2654435761L > 0 ? i * 40503 : -i * 40503;
            b[i] = (byte) v;
            s[i] = (short) v;
            c[i] = (char) v;
            l[i] = (long) v * v;
            i32[i] = v;
            z[i] = (v & 16) != 0;
        }
        long h = 0;
        for (int rep = 0; rep < 8; rep++) {
            for (int i = 0; i < n; i++) {
                b[i] += 100;
                s[i] *= 3;
                c[i] -= 7;
                l[i] = (l[i] << 3) ^ (l[i] >>> 61);
                b[i] ^= s[i];
                s[i] += c[i];
                c[i] += b[i];
                i32[i] = b[i] + s[i] + c[i];
                z[i] = z[i] ^ (b[i] < 0);
            }
            for (int i = 0; i < n; i++) {
                h = h * 31 + b[i];
                h = h * 31 + s[i];
                h = h * 31 + c[i];
                h = h * 31 + l[i];
                h = h * 31 + i32[i];
                h += z[i] ? 1 : 0;
            }
            System.out.println("rep " + rep + " h " + h + " b0 " + b[0] + " s1 " + s[1] + " c2 " + (int) c[2] + " l3 " + l[3]);
        }
        // Byte-wise checksums: signed and unsigned loads.
        int adler1 = 1, adler2 = 0;
        int sgn = 0;
        for (int rep = 0; rep < 10; rep++) {
            for (int i = 0; i < n; i++) {
                adler1 = (adler1 + (b[i] & 0xff)) % 65521;
                adler2 = (adler2 + adler1) % 65521;
                sgn += b[i];
            }
        }
        System.out.println("adler " + Integer.toHexString(adler2 << 16 | adler1) + " sgn " + sgn);
        // Narrowing of long and int values at the extremes.
        long[] ext = {Long.MAX_VALUE, Long.MIN_VALUE, 0x80000000L, 0x7fffL, 0x8000L, 0xffffL, 0x10000L, 0x80L, 0xff, -129};
        for (int i = 0; i < ext.length; i++) {
            byte[] bb = new byte[1];
            short[] ss = new short[1];
            char[] cc = new char[1];
            bb[0] = (byte) ext[i];
            ss[0] = (short) ext[i];
            cc[0] = (char) ext[i];
            bb[0]++;
            ss[0]--;
            cc[0]++;
            System.out.println(ext[i] + " " + bb[0] + " " + ss[0] + " " + (int) cc[0] + " " + (bb[0] >>> 1) + " " + (ss[0] >> 1) + " " + (cc[0] >> 1));
        }
        // A byte ring buffer, a char histogram and a short prefix sum.
        byte[] ring = new byte[256];
        int head = 0;
        int[] hist = new int[65536];
        short[] prefix = new short[n];
        for (int i = 0; i < 50000; i++) {
            ring[head++ & 255] = (byte) (i * 7 + (i >> 3));
            hist[(char) (ring[(head - 1) & 255] * 257)]++;
        }
        prefix[0] = s[0];
        for (int i = 1; i < n; i++) prefix[i] = (short) (prefix[i - 1] + s[i]);
        long hh = 0;
        for (int i = 0; i < hist.length; i++) if (hist[i] != 0) hh = hh * 17 + i * hist[i];
        System.out.println("hist " + hh + " prefix " + prefix[n - 1] + " " + prefix[n / 2]);
        char[] copy = new char[n + 10];
        System.arraycopy(c, 0, copy, 5, n);
        System.arraycopy(copy, 5, copy, 6, n);
        long ch = 0;
        for (int i = 0; i < copy.length; i++) ch = ch * 7 + copy[i];
        long[] lc = l.clone();
        System.arraycopy(lc, 1, lc, 0, n - 1);
        long lh = 0;
        for (int i = 0; i < n; i++) lh += lc[i] ^ l[i];
        System.out.println("copy " + ch + " lcopy " + lh);
    }
}
