// LZW coding with variable-width codes packed into a byte[] bit stream, and
// Huffman code lengths and canonical codes for the same inputs; both round
// trips are checked and sizes and checksums printed.
public class LzwHuffman {
    // ---- bit stream over a growing byte[] ----
    static final class BitOut {
        byte[] buf = new byte[16];
        int bits;
        void put(int code, int width) {
            for (int i = width - 1; i >= 0; i--) {
                if ((bits >>> 3) >= buf.length) {
                    byte[] n = new byte[buf.length * 2];
                    System.arraycopy(buf, 0, n, 0, buf.length);
                    buf = n;
                }
                if (((code >>> i) & 1) != 0) buf[bits >>> 3] |= (byte) (0x80 >>> (bits & 7));
                bits++;
            }
        }
    }

    static final class BitIn {
        final byte[] buf; int pos; final int limit;
        BitIn(byte[] b, int limit) { buf = b; this.limit = limit; }
        int get(int width) {
            int v = 0;
            for (int i = 0; i < width; i++) {
                v = (v << 1) | ((buf[pos >>> 3] >> (7 - (pos & 7))) & 1);
                pos++;
            }
            return v;
        }
        boolean more(int width) { return pos + width <= limit; }
    }

    static int widthFor(int next) {
        int w = 9;
        while ((1 << w) <= next && w < 16) w++;
        return w;
    }

    static BitOut lzwEncode(byte[] in) {
        java.util.HashMap<Long, Integer> dict = new java.util.HashMap<Long, Integer>();
        int next = 256;
        BitOut out = new BitOut();
        if (in.length == 0) return out;
        int w = in[0] & 0xFF;
        for (int i = 1; i < in.length; i++) {
            int c = in[i] & 0xFF;
            Long key = Long.valueOf(((long) w << 8) | c);
            Integer code = dict.get(key);
            if (code != null) {
                w = code.intValue();
            } else {
                out.put(w, widthFor(next));
                if (next < 65536) dict.put(key, Integer.valueOf(next++));
                w = c;
            }
        }
        out.put(w, widthFor(next));
        return out;
    }

    static byte[] lzwDecode(BitOut enc) {
        int[] prefix = new int[65536];
        byte[] suffix = new byte[65536];
        int[] length = new int[65536];
        for (int i = 0; i < 256; i++) { suffix[i] = (byte) i; length[i] = 1; prefix[i] = -1; }
        int next = 256;
        BitIn in = new BitIn(enc.buf, enc.bits);
        byte[] out = new byte[64];
        int n = 0, prev = -1;
        byte[] tmp = new byte[65536];
        while (in.more(widthFor(next + (prev < 0 ? 0 : 1)) )) {
            int code = in.get(widthFor(next + (prev < 0 ? 0 : 1)));
            int cur = code;
            byte firstByte;
            int len;
            if (code < next) {
                len = length[code];
            } else {
                len = length[prev] + 1;
                cur = prev;
            }
            // spell the string of cur backwards into tmp
            int k = length[cur];
            int c = cur;
            for (int j = k - 1; j >= 0; j--) { tmp[j] = suffix[c]; c = prefix[c]; }
            firstByte = tmp[0];
            if (code >= next) tmp[k] = firstByte;
            if (n + len > out.length) {
                byte[] nb = new byte[Math.max(out.length * 2, n + len)];
                System.arraycopy(out, 0, nb, 0, n);
                out = nb;
            }
            System.arraycopy(tmp, 0, out, n, len);
            n += len;
            if (prev >= 0 && next < 65536) {
                prefix[next] = prev;
                suffix[next] = firstByte;
                length[next] = length[prev] + 1;
                next++;
            }
            prev = code;
        }
        byte[] r = new byte[n];
        System.arraycopy(out, 0, r, 0, n);
        return r;
    }

    // ---- Huffman code lengths by repeatedly merging the two lightest ----
    static int[] huffmanLengths(byte[] in) {
        long[] freq = new long[256];
        for (int i = 0; i < in.length; i++) freq[in[i] & 0xFF]++;
        int[] parent = new int[512];
        long[] weight = new long[512];
        boolean[] live = new boolean[512];
        int nodes = 0;
        int[] leafNode = new int[256];
        java.util.Arrays.fill(leafNode, -1);
        for (int s = 0; s < 256; s++) {
            if (freq[s] != 0) {
                leafNode[s] = nodes;
                weight[nodes] = freq[s];
                live[nodes] = true;
                parent[nodes] = -1;
                nodes++;
            }
        }
        int liveCount = nodes;
        while (liveCount > 1) {
            int a = -1, b = -1;
            for (int i = 0; i < nodes; i++) {
                if (!live[i]) continue;
                if (a < 0 || weight[i] < weight[a]) { b = a; a = i; }
                else if (b < 0 || weight[i] < weight[b]) b = i;
            }
            live[a] = live[b] = false;
            weight[nodes] = weight[a] + weight[b];
            parent[nodes] = -1;
            parent[a] = parent[b] = nodes;
            live[nodes] = true;
            nodes++;
            liveCount--;
        }
        int[] len = new int[256];
        for (int s = 0; s < 256; s++) {
            if (leafNode[s] < 0) continue;
            int d = 0;
            for (int p = leafNode[s]; parent[p] >= 0; p = parent[p]) d++;
            len[s] = Math.max(d, 1);
        }
        return len;
    }

    static int[] canonical(int[] len) {
        int[] code = new int[256];
        int c = 0;
        for (int l = 1; l <= 32; l++) {
            for (int s = 0; s < 256; s++) {
                if (len[s] == l) code[s] = c++;
            }
            c <<= 1;
        }
        return code;
    }

    static byte[] huffRoundTrip(byte[] in, int[] len, int[] code, long[] bitsOut) {
        BitOut out = new BitOut();
        for (int i = 0; i < in.length; i++) out.put(code[in[i] & 0xFF], len[in[i] & 0xFF]);
        bitsOut[0] = out.bits;
        BitIn bin = new BitIn(out.buf, out.bits);
        byte[] r = new byte[in.length];
        for (int i = 0; i < r.length; i++) {
            int v = 0, l = 0;
            search:
            while (true) {
                v = (v << 1) | bin.get(1);
                l++;
                for (int s = 0; s < 256; s++) {
                    if (len[s] == l && code[s] == v) { r[i] = (byte) s; break search; }
                }
            }
        }
        return r;
    }

    static int crc32(byte[] b, int n) {
        int crc = 0xFFFFFFFF;
        for (int i = 0; i < n; i++) {
            crc ^= b[i] & 0xFF;
            for (int k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1));
        }
        return ~crc;
    }

    static byte[] sample(int kind, int n) {
        byte[] b = new byte[n];
        int seed = 12345 + kind;
        String text = "the quick brown fox jumps over the lazy dog; THE QUICK BROWN FOX. ";
        for (int i = 0; i < n; i++) {
            seed = seed * 1103515245 + 12345;
            switch (kind) {
                case 0: b[i] = (byte) text.charAt(i % text.length()); break;
                case 1: b[i] = (byte) ((seed >>> 16) & 0xFF); break;
                case 2: b[i] = (byte) (((seed >>> 28) & 3) == 0 ? 0xFF : 'a' + ((seed >>> 20) & 3)); break;
                case 3: b[i] = (byte) 0x80; break;
                default: b[i] = (byte) (i * i >> 3); break;
            }
        }
        return b;
    }

    public static void main(String[] args) {
        int[] sizes = { 0, 1, 2, 3, 100, 3000 };
        for (int kind = 0; kind < 5; kind++) {
            for (int si = 0; si < sizes.length; si++) {
                byte[] in = sample(kind, sizes[si]);
                BitOut enc = lzwEncode(in);
                byte[] dec = lzwDecode(enc);
                boolean same = dec.length == in.length && crc32(dec, dec.length) == crc32(in, in.length);
                for (int i = 0; same && i < in.length; i++) same = dec[i] == in[i];
                String line = "kind " + kind + " n=" + in.length + " crc=" + Integer.toHexString(crc32(in, in.length))
                        + " lzwbits=" + enc.bits + " lzwcrc=" + Integer.toHexString(crc32(enc.buf, (enc.bits + 7) >>> 3))
                        + " ok=" + same;
                if (in.length > 0 && in.length <= 3000) {
                    int[] len = huffmanLengths(in);
                    int[] code = canonical(len);
                    long[] bits = new long[1];
                    byte[] hr = huffRoundTrip(in, len, code, bits);
                    boolean hok = true;
                    for (int i = 0; i < in.length; i++) hok &= hr[i] == in[i];
                    int maxLen = 0, used = 0;
                    for (int s = 0; s < 256; s++) { if (len[s] > 0) used++; maxLen = Math.max(maxLen, len[s]); }
                    line += " huff=" + bits[0] + " syms=" + used + " maxlen=" + maxLen + " hok=" + hok;
                }
                System.out.println(line);
            }
        }
    }
}
