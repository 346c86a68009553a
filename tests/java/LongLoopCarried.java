// Long values carried around loops across calls of the long division and
// remainder helpers, updated in place (x >>= 1, r = r + c, x = -x) where
// the old value dies.  An update in place must not clobber a value read
// later by the same operation (x + x, x ^ x) nor one a handler reads after
// a division by zero thrown inside the loop; a long tested `(x & c) != 0`
// whose high word is never read must still see the right low word.
public class LongLoopCarried {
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

    // Quotients and remainders by a divisor that changes each turn.
    static long divs(long a, long b, int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            acc += a / b;
            acc ^= a % b;
            a = a * 31 + i;
            b = (b >>> 3) - 1;
            if (b == 0) b = -1;
        }
        return acc;
    }

    // The divisor reaches 0 inside the loop: the values carried so far
    // must be intact in the handler.
    static String divZero(long a, long step) {
        long q = 0, count = 0, d = step * 3;
        try {
            while (true) {
                q += a / d;
                a = a >> 1;
                count++;
                d -= step;
            }
        } catch (ArithmeticException e) {
            return q + " " + a + " " + count + " " + d;
        }
    }

    // Shifts by variable counts (masked to six bits) and in-place updates
    // whose second source is the value itself.
    static long shifts(long x, int n) {
        long acc = 0;
        for (int s = -2; s < n; s += 7) {
            long y = x << s;
            y >>= s + 1;
            long z = x >>> s;
            acc += y ^ z;
            x = x + x;
            acc -= x ^ x;
            x = -x;
            x |= 1;
            if ((x & 4) != 0) acc += 3;
            if ((x & 0xFFFFFFFFL) != 0) acc ^= x;
            if ((x & 0x100000000L) == 0) acc++;
        }
        return acc + x;
    }

    // The low bit of a value whose high word alone changes.
    static int highOnly(long x, int n) {
        int hits = 0;
        for (int i = 0; i < n; i++) {
            if ((x & 1) != 0) hits++;
            x += 1L << 32;
            x ^= i & 1;
        }
        return hits;
    }

    public static void main(String[] args) {
        long[][] pows = {
            {2, 10, 1000}, {3, 200, 1000000007L}, {-7, 13, 97}, {123456789, 0, 11},
            {Long.MAX_VALUE, 65, 1000003}, {Long.MIN_VALUE, 7, -1}, {5, 63, Long.MIN_VALUE},
            {0xFFFFF, 31, 1000000007L}, {-1, 3, Long.MAX_VALUE}, {99, 1L << 40, 1L << 33},
        };
        for (long[] p : pows)
            System.out.println("modpow " + p[0] + " " + p[1] + " " + p[2] + " = " + modpow(p[0], p[1], p[2]));
        long[][] ds = {
            {1000000, 7}, {Long.MIN_VALUE, -1}, {Long.MAX_VALUE, Long.MIN_VALUE}, {-5, 1L << 40},
            {Long.MIN_VALUE, 3}, {123456789012345L, -987654321L},
        };
        for (long[] d : ds)
            System.out.println("divs " + d[0] + " " + d[1] + " = " + divs(d[0], d[1], 40));
        System.out.println("divZero " + divZero(Long.MIN_VALUE, 1));
        System.out.println("divZero " + divZero(0x123456789ABCL, -1L << 35));
        System.out.println("divZero " + divZero(-1, 5));
        try {
            modpow(3, 5, 0);
            System.out.println("modpow by 0 returned");
        } catch (ArithmeticException e) {
            System.out.println("modpow by 0: ArithmeticException");
        }
        long[] xs = {1, -1, 0x0123456789ABCDEFL, Long.MIN_VALUE, Long.MAX_VALUE, 0xFFFFFFFFL};
        for (long x : xs)
            System.out.println("shifts " + x + " = " + shifts(x, 80) + " highOnly " + highOnly(x, 9));
    }
}
