// Long arithmetic: bit tricks, overflow at the ends of the range, shifts by
// distances of 63, 64 and more, unsigned comparison and division idioms,
// and a hash that mixes them in a hot loop.
public class LongBits {
    static long mix(long z) {
        z = (z ^ (z >>> 30)) * 0xbf58476d1ce4e5b9L;
        z = (z ^ (z >>> 27)) * 0x94d049bb133111ebL;
        return z ^ (z >>> 31);
    }

    static boolean ultLess(long a, long b) { return (a ^ Long.MIN_VALUE) < (b ^ Long.MIN_VALUE); }

    static long udiv(long n, long d) {
        if (d < 0) return ultLess(n, d) ? 0 : 1;
        if (n >= 0) return n / d;
        long q = ((n >>> 1) / d) << 1;
        long r = n - q * d;
        return q + (ultLess(r, d) ? 0 : 1);
    }

    static int popcount(long x) {
        int c = 0;
        while (x != 0) { x &= x - 1; c++; }
        return c;
    }

    static int lowestBit(long x) {
        if (x == 0) return 64;
        int n = 0;
        while ((x & 1) == 0) { x >>>= 1; n++; }
        return n;
    }

    static long isqrt(long x) {
        long r = (long) Math.sqrt((double) x);
        while (r * r > x) r--;
        while ((r + 1) * (r + 1) <= x) r++;
        return r;
    }

    static long gcd(long a, long b) {
        while (b != 0) { long t = a % b; a = b; b = t; }
        return a;
    }

    static long modpow(long base, long exp, long mod) {
        long result = 1;
        base %= mod;
        while (exp > 0) {
            if ((exp & 1) == 1) result = mulmod(result, base, mod);
            base = mulmod(base, base, mod);
            exp >>= 1;
        }
        return result;
    }

    static long mulmod(long a, long b, long m) {
        long r = 0;
        a %= m;
        while (b > 0) {
            if ((b & 1) != 0) { r += a; if (r >= m) r -= m; }
            a <<= 1;
            if (a >= m) a -= m;
            b >>= 1;
        }
        return r;
    }

    public static void main(String[] args) {
        long[] edge = {0, 1, -1, 2, -2, 63, 64, 65, Integer.MAX_VALUE, Integer.MIN_VALUE, 0xffffffffL,
                       0x100000000L, Long.MAX_VALUE, Long.MIN_VALUE, Long.MIN_VALUE + 1, 0x5555555555555555L};
        int[] shifts = {0, 1, 31, 32, 33, 63, 64, 65, 127, -1, -64};
        long h = 0;
        for (int i = 0; i < edge.length; i++) {
            long a = edge[i];
            StringBuilder sb = new StringBuilder();
            sb.append(Long.toHexString(a)).append(':');
            for (int k = 0; k < shifts.length; k++) {
                int s = shifts[k];
                sb.append(' ').append(Long.toHexString(a << s)).append('/').append(Long.toHexString(a >> s))
                  .append('/').append(Long.toHexString(a >>> s));
            }
            System.out.println(sb);
            for (int j = 0; j < edge.length; j++) {
                long b = edge[j];
                long q = 0, r = 0;
                if (b != 0) { q = a / b; r = a % b; }
                h = h * 31 + q;
                h = h * 31 + r;
                h = h * 31 + (a * b);
                h = h * 31 + (ultLess(a, b) ? 1 : 0) + (Long.compareUnsigned(a, b) + 1) * 2;
                if (b != 0) h = h * 31 + udiv(a, b);
                h ^= (int) a * (int) b;
                h += (a < b ? 3 : 0) + (a == b ? 5 : 0) + ((int) a < (int) b ? 7 : 0);
            }
            System.out.println("  pop " + popcount(a) + " " + Long.bitCount(a) + " low " + lowestBit(a) + " "
                               + Long.numberOfTrailingZeros(a) + " lead " + Long.numberOfLeadingZeros(a)
                               + " neg " + (-a) + " abs " + Math.abs(a) + " int " + (int) a + " short " + (short) a
                               + " char " + (int) (char) a + " byte " + (byte) a + " dbl " + Long.toHexString(Double.doubleToLongBits((double) a))
                               + " flt " + Integer.toHexString(Float.floatToIntBits((float) a)));
        }
        System.out.println("table hash " + h);
        System.out.println("MIN/-1 " + (Long.MIN_VALUE / -1) + " MIN%-1 " + (Long.MIN_VALUE % -1));
        long minusOne = -1;
        long min = Long.MIN_VALUE;
        long acc = 0;
        for (int i = 0; i < 20000; i++) {
            long d = (i & 1) == 0 ? minusOne : (i & 2) == 0 ? 1 : -7;
            acc += min / d + min % d;
            acc ^= mix(acc + i);
            int sh = i % 130 - 2;
            acc += (acc << sh) ^ (acc >>> sh) ^ (acc >> (sh & 63));
            acc += (i % 3 == 0 ? Long.MAX_VALUE : Long.MIN_VALUE) + i;
        }
        System.out.println("loop acc " + acc);

        long g = 0, s = 0;
        for (long i = 1; i < 20000; i++) {
            g += gcd(i * 2654435761L, i * i + 1);
            s += isqrt(i * i * i);
        }
        System.out.println("gcd " + g + " isqrt " + s);
        long mp = 0;
        for (long i = 2; i < 200; i++) mp = mp * 7 + modpow(i, (1L << 61) - 2, (1L << 61) - 1);
        System.out.println("modpow " + mp);

        // Long counters compared as unsigned wrap through MAX and MIN.
        long u = Long.MAX_VALUE - 5000;
        int ups = 0;
        long prev = u;
        for (int i = 0; i < 10000; i++) {
            u++;
            if (ultLess(prev, u)) ups++;
            prev = u;
        }
        System.out.println("ups " + ups + " u " + u + " " + Long.toHexString(u));
        long x = 1;
        int steps = 0;
        while (x != 0) { x <<= 1; steps++; }
        long y = Long.MIN_VALUE;
        int steps2 = 0;
        while (y != -1) { y >>= 1; steps2++; }
        System.out.println("steps " + steps + " " + steps2);
        long rot = 0x0123456789abcdefL;
        long rsum = 0;
        for (int i = 0; i < 10000; i++) {
            rot = Long.rotateLeft(rot, i) ^ Long.rotateRight(rot, 64 - i) + Long.reverse(rot) + Long.reverseBytes(rot);
            rsum += rot >>> (i & 63);
        }
        System.out.println("rot " + rot + " rsum " + rsum);
    }
}
