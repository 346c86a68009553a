// Dense and sparse switches over negative and extreme keys, int and long
// shifts by counts past the width and negative counts, and Math abs, min,
// max, floor, ceil, sqrt, round and rint at their edges, each over tables
// of inputs in hot loops.
public class SwitchShiftMath {
    static int dense(int k) {
        switch (k) {
            case -3: return 30;
            case -2: return 20;
            case -1: return 10;
            case 0: return 1;
            case 1: return 2;
            case 2: return 3;
            case 3: return 5;
            case 4: return 8;
            case 6: return 13;
            default: return -1;
        }
    }

    static int sparse(int k) {
        switch (k) {
            case Integer.MIN_VALUE: return 1;
            case -1000000: return 2;
            case -65536: return 3;
            case -1: return 4;
            case 0: return 5;
            case 255: return 6;
            case 65536: return 7;
            case 1 << 30: return 8;
            case Integer.MAX_VALUE: return 9;
            default: return 0;
        }
    }

    static String chars(char c) {
        switch (c) {
            case '\u0000': return "nul";
            case 'a': case 'e': case 'i': case 'o': case 'u': return "vowel";
            case '\uffff': return "max";
            default: return c < 'a' ? "low" : "other";
        }
    }

    static int edgeTable(byte b) {
        switch (b) {
            case -128: return 1;
            case -1: return 2;
            case 127: return 3;
            default: return 0;
        }
    }

    public static void main(String[] args) {
        int[] keys = { Integer.MIN_VALUE, -1000001, -1000000, -65536, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 255, 256,
                65536, 1 << 30, Integer.MAX_VALUE - 1, Integer.MAX_VALUE };
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < keys.length; i++) sb.append(dense(keys[i])).append('/').append(sparse(keys[i])).append(' ');
        System.out.println("switch " + sb);
        long h = 0;
        for (int i = -20000; i < 20000; i++) h = h * 31 + dense(i % 9) * 17 + sparse(i * 65536) + sparse(i - 1);
        System.out.println("switch hash " + h);
        char[] cs = { '\u0000', 'a', 'b', 'u', 'A', '\uffff', '\u00e9' };
        sb.setLength(0);
        for (int i = 0; i < cs.length; i++) sb.append(chars(cs[i])).append(' ');
        int bt = 0;
        for (int i = 0; i < 70000; i++) bt += edgeTable((byte) i) * (i & 3);
        System.out.println("chars " + sb + "bytes " + bt);

        int[] counts = { 0, 1, 31, 32, 33, 63, 64, 65, 95, 127, 128, -1, -31, -32, -33, -63, -64, -65, Integer.MIN_VALUE,
                Integer.MAX_VALUE };
        int iv = 0x87654321;
        long lv = 0x8765432187654321L;
        for (int i = 0; i < counts.length; i++) {
            int c = counts[i];
            System.out.println("shift " + c + ": " + Integer.toHexString(iv << c) + " " + Integer.toHexString(iv >> c) + " "
                    + Integer.toHexString(iv >>> c) + " | " + Long.toHexString(lv << c) + " " + Long.toHexString(lv >> c)
                    + " " + Long.toHexString(lv >>> c));
        }
        long sh = 0;
        for (int c = -300; c < 300; c++) {
            for (int k = 0; k < 8; k++) {
                long v = lv ^ ((long) k << (c & 63));
                sh = sh * 3 + (v << c) + (v >> c) + (v >>> c) + ((int) v << c) + ((int) v >>> c);
            }
        }
        System.out.println("shift hash " + sh);

        double[] ds = { 0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -1.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                Double.MIN_VALUE, -Double.MIN_VALUE, 4503599627370495.5, 4503599627370497.0, 9.223372036854776E18,
                -9.223372036854776E18, 1e19, -1e19, Double.MAX_VALUE, Double.NaN, Double.POSITIVE_INFINITY,
                Double.NEGATIVE_INFINITY, 2.0, 1e-320, 3.0000000000000004 };
        for (int i = 0; i < ds.length; i++) {
            double d = ds[i];
            System.out.println("math " + d + ": abs " + Math.abs(d) + " floor " + Math.floor(d) + " ceil " + Math.ceil(d)
                    + " rint " + Math.rint(d) + " round " + Math.round(d) + " roundf " + Math.round((float) d) + " sqrt "
                    + Math.sqrt(d) + " min0 " + Math.min(d, -0.0) + " max0 " + Math.max(d, 0.0) + " minNaN "
                    + Math.min(d, Double.NaN));
        }
        int[] is = { 0, -1, 1, Integer.MIN_VALUE, Integer.MAX_VALUE, -Integer.MAX_VALUE };
        sb.setLength(0);
        for (int i = 0; i < is.length; i++)
            sb.append(Math.abs(is[i])).append(',').append(Math.abs((long) is[i])).append(',')
                    .append(Math.min(is[i], -1)).append(',').append(Math.max(is[i], 0)).append(' ');
        System.out.println("int " + sb + Math.abs(Long.MIN_VALUE) + " " + Math.abs(-0.0f) + " " + Math.max(-0.0f, 0.0f)
                + " " + Math.min(0.0f, -0.0f));
        long mh = 0;
        for (int i = -5000; i < 5000; i++) {
            double d = i / 16.0 + (i % 3 == 0 ? -0.5 : 0.0);
            mh = mh * 31 + Math.round(d) + (long) Math.floor(d) * 3 + (long) Math.ceil(d) * 5 + (long) Math.rint(d) * 7
                    + (long) (Math.sqrt(Math.abs(d)) * 1024) + Math.round((float) d * 1.5f);
        }
        System.out.println("math hash " + mh);
    }
}
