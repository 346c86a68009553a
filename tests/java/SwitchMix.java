// Switches of every shape in hot loops: dense and sparse int tables, chars,
// strings, negative and extreme case values, fall-through and default-only.
public class SwitchMix {
    static int dense(int x) {
        switch (x) {
            case -2: return 11;
            case -1: return 13;
            case 0: return 17;
            case 1: return 19;
            case 2: return 23;
            case 3: return 29;
            case 4:
            case 5: return 31;
            case 7: return 37;
            case 8: return 41;
            default: return -x;
        }
    }

    static int sparse(int x) {
        switch (x) {
            case Integer.MIN_VALUE: return 1;
            case -1000000: return 2;
            case -7: return 3;
            case 0: return 4;
            case 100: return 5;
            case 1000: return 6;
            case 65536: return 7;
            case 1 << 30: return 8;
            case Integer.MAX_VALUE: return 9;
            default: return 0;
        }
    }

    static int fall(int x) {
        int r = 0;
        switch (x & 7) {
            case 0: r += 1;
            case 1: r += 2;
            case 2: r += 4; break;
            case 3: r += 8;
            case 4: r += 16;
            default: r += 32;
            case 6: r += 64;
        }
        return r;
    }

    static int charClass(char c) {
        switch (c) {
            case 'a': case 'e': case 'i': case 'o': case 'u': return 1;
            case 'A': case 'E': case 'I': case 'O': case 'U': return 2;
            case ' ': case '\t': case '\n': return 3;
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': return 4;
            case '\u00e9': return 5;
            case '\uffff': return 6;
            default: return Character.isLetter(c) ? 7 : 8;
        }
    }

    static int keyword(String s) {
        switch (s) {
            case "if": return 1;
            case "else": return 2;
            case "while": return 3;
            case "for": return 4;
            case "return": return 5;
            // "Aa" and "BB" share a hash code.
            case "Aa": return 6;
            case "BB": return 7;
            case "": return 8;
            default: return s.length() > 5 ? 9 : 0;
        }
    }

    static long longKey(long v) {
        switch ((int) (v >>> 60)) {
            case 0: return v;
            case 15: return ~v;
            case 8: return -v;
            default: return v >> 4;
        }
    }

    static int byteSwitch(byte b) {
        switch (b) {
            case -128: return 1;
            case -1: return 2;
            case 0: return 3;
            case 127: return 4;
            default: return b & 3;
        }
    }

    public static void main(String[] args) {
        String text = "The quick brown fox jumps over the lazy dog 0123456789\tEIEIO caf\u00e9 \uffff!\n";
        String[] words = {"if", "else", "while", "for", "return", "Aa", "BB", "", "switch", "elsewhere", "IF", "retur"};
        int[] probes = {Integer.MIN_VALUE, -1000000, -1000001, -7, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 1000,
                        65535, 65536, 1 << 30, Integer.MAX_VALUE};
        for (int i = 0; i < probes.length; i++)
            System.out.println(probes[i] + " dense " + dense(probes[i]) + " sparse " + sparse(probes[i]) + " fall " + fall(probes[i]));
        for (int i = 0; i < words.length; i++) System.out.print(keyword(words[i]) + " ");
        System.out.println();
        long h = 0;
        int[] counts = new int[9];
        long lk = 0;
        for (int rep = 0; rep < 3000; rep++) {
            for (int i = 0; i < text.length(); i++) counts[charClass(text.charAt(i))]++;
            int x = rep * 2654435 ^ (rep << 7);
            h = h * 31 + dense(rep % 13 - 3) + sparse(probes[rep % probes.length]) * 3 + fall(rep) * 5;
            h += keyword(words[rep % words.length]) * 7;
            h ^= sparse(x) + dense(x);
            lk += longKey((long) rep * 0x1234567890abcdL + ((long) rep << 52));
            h += byteSwitch((byte) rep);
        }
        for (int i = 0; i < counts.length; i++) System.out.print(counts[i] + " ");
        System.out.println();
        System.out.println("h " + h + " lk " + lk);
    }
}
