// Low bits of long values tested against 0: `(x & c) != 0` where c's high
// word is 0 and the masked value dies at the test.  The branch may use the
// flags of the and itself; the high word of the masked copy is never made.
// Masks of 0 (always false), of the sign bit of the low word, of the whole
// low word, and values whose high word alone is set must all see the low
// word only; a mask with a high bit must still see the high word.  A masked
// value used again after its test keeps both words.
public class LongLowBits {
    static final long[] VALUES = {
        0L, 1L, -1L, Long.MIN_VALUE, Long.MAX_VALUE, 0x100000000L, 0xFFFFFFFF00000000L,
        0x80000000L, 0x7FFFFFFFL, 0xFFFFFFFFL, 2L, -2L, 0x123456789ABCDEF0L,
    };
    static final int[] SHIFTS = {0, 1, 31, 32, 33, 63, 64, -1};

    // One bit per mask: set when (x & mask) != 0.
    static int bits(long x) {
        int r = 0;
        if ((x & 1) != 0) r |= 1;
        if ((x & 0) != 0) r |= 2;
        if ((x & 0x80000000L) != 0) r |= 4;
        if ((x & 0xFFFFFFFFL) == 0) r |= 8;
        if ((x & 0x100000000L) != 0) r |= 16;
        if ((x & 0x8000000000000000L) != 0) r |= 32;
        return r;
    }

    // The masked value lives on after its test: it keeps its high word, and
    // the test is made on the value, not on the flags of the and.
    static long kept(long x) {
        long y = x & 0x80000001L;
        if (y == 0) return -1;
        return y * 3;
    }

    // Shifted values tested in a loop that carries x (the copy of x the
    // mask works on must leave x itself whole).
    static long walk(long x, int s) {
        long acc = 0;
        for (int i = 0; i < 6; i++) {
            long y = x >> s;
            if ((y & 1) != 0) acc += i + 1;
            long z = x >>> s;
            if ((z & 0xFFFFFFFFL) != 0) acc ^= z;
            long w = x << s;
            if ((w & 3) == 0) acc -= 5;
            x = x * 3 + (acc & 7);
        }
        return acc ^ x;
    }

    static long modpow(long base, long exp, long mod) {
        long result = 1;
        base %= mod;
        while (exp > 0) {
            if ((exp & 1) != 0) result = result * base % mod;
            base = base * base % mod;
            exp >>= 1;
        }
        return result;
    }

    public static void main(String[] args) {
        StringBuilder sb = new StringBuilder();
        for (long v : VALUES) {
            sb.append(bits(v)).append(' ').append(kept(v)).append(' ');
            for (int s : SHIFTS)
                sb.append(walk(v, s)).append(' ');
            System.out.println(v + ": " + sb);
            sb.setLength(0);
        }
        System.out.println(modpow(Long.MAX_VALUE, Long.MAX_VALUE, 1000000007L));
        System.out.println(modpow(-3, 0x100000001L, 998244353L));
        System.out.println(modpow(5, 0x80000000L, Long.MAX_VALUE));
        System.out.println(modpow(2, 64, -1000003L));
        System.out.println(modpow(Long.MIN_VALUE, 3, 7));
    }
}
