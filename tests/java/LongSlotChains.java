// The first loop nest leaves long locals in javac's slots; the second reuses
// those slots with an int and longs shifted by one word, so that one slot is
// the second word of one long and the first word of the next.  The compiler
// merges locals with disjoint lives into one slot; moving part of such a
// chain of overlapping longs used to part a long's two words (a wrong value,
// then a NullPointerException from a reference that shared the slot).
public class LongSlotChains {
    static final long[] V = {
        0L, 1L, -1L, 0x7FFFFFFFL, 0x80000000L, 0xFFFFFFFFL, 0x100000000L, -0x100000000L,
        Long.MAX_VALUE, Long.MIN_VALUE, 0x123456789ABCDEFL, 0x223456789ABCDEFL,
    };

    static long combine(long a, long b, long c, long d, long e, long f, long g, long h) {
        long r = 0;
        for (int k = 0; k < 4; k++) {
            r = r * 31 + ((a + b) ^ (c - d)) + ((e & f) - (g | h)) + ((a ^ h) | (b - a));
            long t = a; a = b; b = c; c = d; d = e; e = f; f = g; g = h; h = t ^ r;
        }
        return r;
    }

    static long mulrem(long a, long b, long m, int n) {
        long x = a, y = b, acc = 0;
        for (int i = 0; i < n; i++) {
            x = x * y + i;
            if (m != 0) acc += x % m;
            acc ^= x * m;
            y = y * -1L + (acc & 3);
        }
        return acc ^ x ^ y;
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
        long sum = 0;
        int n = V.length;
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) {
                    long a = V[i], b = V[j];
                    long k = combine(a, b, a, b, a, b, a, b);
                    sum = sum * 17 + k;
                }
            }
        }
        System.out.println("sum " + sum);
        long[] edge = {0L, 1L, -1L, Long.MIN_VALUE, Long.MAX_VALUE, 0xFFFFFFFFL, 1000000007L};
        for (int i = 0; i < edge.length; i++) {
            for (int j = 0; j < edge.length; j++) {
                for (int k = 0; k < edge.length; k++) {
                    long r = mulrem(edge[i], edge[j], edge[k], 50);
                    sum = sum * 13 + r;
                }
                if (edge[j] > 0)
                    System.out.println("modpow " + i + " " + j + " " + modpow(edge[i], 65, edge[j]) + " " +
                                       modpow(edge[i] ^ 0x5DEECE66DL, 1000003L, edge[j]));
            }
        }
        System.out.println("total " + sum);
    }
}
