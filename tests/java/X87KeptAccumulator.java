// A float local made on one arm of a join, multiplied and truncated to int
// before a second join (a select through Math.max), then a loop that calls a
// helper and converts a dead float square root.  The x87 accumulator that
// the product and the truncation share must leave the x87 stack and the
// frame as it found them: the method runs again and again, its result
// unused.
public class X87KeptAccumulator {
    static float sf0 = 0.0f;
    static boolean sz = false;
    static long sl1 = 46L;
    static long cs;
    long fl = 77;

    static void mix(long v) { cs = cs * 31 + v; }

    static float clamp(float v) {
        if (v != v) return 0.25f;
        if (v > 1e10f || v < -1e10f) return v > 0 ? 9.5e9f : -9.5e9f;
        if (v < 1e-10f && v > -1e-10f) return v == 0.0f ? v : 0.0f;
        return v;
    }

    long kept(int p0, long p1) {
        float f5 = clamp((float) p0);
        f5 = !sz ? -f5 : 0.5f;
        mix(((int) (3.0f * f5)) | Math.max(sl1 >= sl1 ? p0 : p0, p0));
        int k6 = 6;
        while (k6-- > 0) {
            mix(this.fl);
            float f7 = (float) Math.sqrt(sf0);
        }
        return p1;
    }

    public static void main(String[] args) {
        X87KeptAccumulator t = new X87KeptAccumulator();
        int[] ps = {255, -3, 100, 0, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, 1 << 24, (1 << 24) + 1};
        // The result left unused: the caller keeps nothing of its own in
        // the words a stray store from the callee would hit.
        for (int round = 0; round < 3; round++)
            for (int p : ps)
                t.kept(p, 5);
        System.out.println("unused " + cs);
        for (int p : ps) {
            long r = t.kept(p, p * 7L);
            System.out.println(p + ": " + r + " " + cs);
        }
    }
}
