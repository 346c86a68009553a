// StringBuilder and String work: building, inserting, deleting, reversing,
// number formatting in several radixes, char arithmetic, splitting by hand,
// run-length coding and a word-frequency table.
public class TextBuild {
    static String rle(String s) {
        StringBuilder sb = new StringBuilder();
        int i = 0;
        while (i < s.length()) {
            char c = s.charAt(i);
            int j = i;
            while (j < s.length() && s.charAt(j) == c) j++;
            if (j - i > 2) sb.append(j - i).append(c);
            else for (int k = i; k < j; k++) sb.append(c);
            i = j;
        }
        return sb.toString();
    }

    static String unrle(String s) {
        StringBuilder sb = new StringBuilder();
        int count = 0;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c >= '0' && c <= '9') { count = count * 10 + (c - '0'); continue; }
            if (count == 0) count = 1;
            while (count-- > 0) sb.append(c);
            count = 0;
        }
        return sb.toString();
    }

    static String caesar(String s, int k) {
        char[] cs = s.toCharArray();
        for (int i = 0; i < cs.length; i++) {
            char c = cs[i];
            if (c >= 'a' && c <= 'z') cs[i] = (char) ('a' + (c - 'a' + k + 26) % 26);
            else if (c >= 'A' && c <= 'Z') cs[i] = (char) ('A' + (c - 'A' + k + 26) % 26);
        }
        return new String(cs);
    }

    static String[] split(String s, char sep) {
        int parts = 1;
        for (int i = 0; i < s.length(); i++) if (s.charAt(i) == sep) parts++;
        String[] out = new String[parts];
        int start = 0, k = 0;
        for (int i = 0; i <= s.length(); i++) {
            if (i == s.length() || s.charAt(i) == sep) { out[k++] = s.substring(start, i); start = i + 1; }
        }
        return out;
    }

    public static void main(String[] args) {
        StringBuilder sb = new StringBuilder();
        long h = 0;
        for (int i = 0; i < 4000; i++) {
            sb.setLength(0);
            sb.append(i).append(':').append(Integer.toHexString(i * 31)).append(',').append(Integer.toOctalString(i))
              .append(',').append(Integer.toBinaryString(i ^ 0x55)).append(',').append(Long.toString(-i * 1000003L, 36))
              .append(',').append((char) ('A' + i % 26)).append(i % 2 == 0).append(-i);
            sb.insert(0, '[').append(']');
            if (i % 3 == 0) sb.reverse();
            if (i % 5 == 0) sb.deleteCharAt(sb.length() / 2);
            if (i % 7 == 0) sb.replace(1, 3, "<>");
            sb.setCharAt(sb.length() - 1, '#');
            String s = sb.toString();
            h = h * 31 + s.hashCode();
            if (i % 1000 == 0) System.out.println(s);
        }
        System.out.println("build " + h);

        String base = "aaabccddddeffffffffgh  zzzz!!!xyz";
        String r = "";
        for (int i = 0; i < 300; i++) {
            String in = base + (char) ('a' + i % 26) + base.substring(i % base.length());
            String enc = rle(in);
            String dec = unrle(enc);
            if (!dec.equals(in)) System.out.println("rle mismatch " + i + " " + enc);
            r = enc;
        }
        System.out.println("rle " + r);

        String text = "It was the best of times, it was the worst of times, it was the age of wisdom, "
                    + "it was the age of foolishness, it was the epoch of belief, it was the epoch of incredulity";
        String[] words = split(text, ' ');
        java.util.HashMap<String, Integer> freq = new java.util.HashMap<String, Integer>();
        for (int rep = 0; rep < 200; rep++) {
            for (int i = 0; i < words.length; i++) {
                String w = words[i].toLowerCase();
                if (w.endsWith(",")) w = w.substring(0, w.length() - 1);
                Integer old = freq.get(w);
                freq.put(w, old == null ? 1 : old + 1);
            }
        }
        String[] ks = freq.keySet().toArray(new String[0]);
        java.util.Arrays.sort(ks);
        StringBuilder fl = new StringBuilder();
        for (int i = 0; i < ks.length; i++) fl.append(ks[i]).append('=').append(freq.get(ks[i])).append(' ');
        System.out.println(fl.toString().trim());

        String c = text;
        for (int i = 0; i < 500; i++) c = caesar(c, i % 26 - 13);
        System.out.println(c.substring(0, 40) + " " + c.hashCode());
        String joined = "";
        for (int i = 0; i < 200; i++) joined += (char) ('a' + i % 26);
        System.out.println(joined.length() + " " + joined.indexOf("xyz") + " " + joined.lastIndexOf('q') + " " + joined.compareTo("abd")
                           + " " + joined.replace('a', 'A').hashCode() + " " + "  trim me ".trim() + "|" + String.valueOf(3.5f) + "|" + 0.1 + "|" + (1.0 / 3));
        int parsed = 0;
        long parsedL = 0;
        for (int i = 0; i < 5000; i++) {
            parsed += Integer.parseInt(Integer.toString(i * 37 - 9000));
            parsedL += Long.parseLong(Long.toHexString(i * 0x123456789L), 16);
            parsed += Integer.parseInt("-" + Integer.toString(i, 7), 7);
        }
        System.out.println("parsed " + parsed + " " + parsedL);
    }
}
