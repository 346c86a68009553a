// Many long values live at once, so that some stay in their frame slots
// while they are compared (every condition, both orders, the three-way
// compare) and combined (+, -, &, |, ^) with each other and with
// constants; pairs differ only in the low word (compared unsigned), only
// in the high word, or sit at MIN/MAX.  Long * and % run in hot loops with
// 0, -1, MIN and MAX operands.
public class LongFrameSlots {
    static final long[] V = {
        0L, 1L, -1L, 0x7FFFFFFFL, 0x80000000L, 0xFFFFFFFFL, 0x100000000L, -0x100000000L,
        0x180000000L, 0x17FFFFFFFL, 0x280000000L, -0x80000000L, -0x80000001L,
        Long.MAX_VALUE, Long.MIN_VALUE, Long.MAX_VALUE - 1, Long.MIN_VALUE + 1,
        0x123456789ABCDEFL, 0x123456789ABCDEEL, 0x223456789ABCDEFL,
    };

    // Twelve conditions of a against b, as bits; eight longs stay live.
    static int conds(long a, long b, long c, long d, long e, long f, long g, long h) {
        int m = 0;
        for (int k = 0; k < 2; k++) {
            if (a == b) m |= 1;
            if (a != b) m |= 2;
            if (a < b) m |= 4;
            if (a <= b) m |= 8;
            if (a > b) m |= 16;
            if (a >= b) m |= 32;
            if (c == d) m |= 64;
            if (c != d) m |= 128;
            if (e < f) m |= 256;
            if (e <= f) m |= 512;
            if (g > h) m |= 1024;
            if (g >= h) m |= 2048;
            if (a < 0x100000000L) m |= 4096;
            if (b >= -0x80000001L) m |= 8192;
            if (c == 0x80000000L) m |= 16384;
            if (d != 0L) m |= 32768;
            if (e > Long.MAX_VALUE - 1) m |= 65536;
            if (f <= Long.MIN_VALUE) m |= 131072;
            long t = a; a = c; c = e; e = g; g = t;
            t = b; b = d; d = f; f = h; h = t;
        }
        return m;
    }

    static int lcmps(long a, long b, long c, long d, long e, long f) {
        int s = 0;
        for (int k = 0; k < 3; k++) {
            s = s * 3 + Long.compare(a, b) + 1;
            s = s * 3 + Long.compare(c, d) + 1;
            s = s * 3 + Long.compare(e, f) + 1;
            s = s * 3 + (a > 0x17FFFFFFFL ? 2 : a < 0x17FFFFFFFL ? 0 : 1);
            long t = a; a = b; b = c; c = d; d = e; e = f; f = t;
        }
        return s;
    }

    static long combine(long a, long b, long c, long d, long e, long f, long g, long h) {
        long r = 0;
        for (int k = 0; k < 4; k++) {
            long s1 = a + b, s2 = c - d, s3 = e & f, s4 = g | h, s5 = a ^ h;
            long s6 = b - a, s7 = d + c, s8 = f ^ g, s9 = h & a, s10 = e | c;
            r = r * 31 + (s1 ^ s2) + (s3 - s4) + (s5 | s6) - (s7 & s8) + (s9 ^ s10);
            r += a + 0x80000001L;
            r -= h - 0xFFFFFFFFL;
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

    static long pairs() {
        long sum = 0;
        int n = V.length;
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) {
                    long a = V[i], b = V[j];
                    long c = V[(i + 1) % n], d = V[(j + 3) % n];
                    int m = conds(a, b, c, d, b, a, d, c);
                    int l = lcmps(a, b, c, d, a, a);
                    long k = combine(a, b, c, d, V[(i * 7) % n], V[(j * 5) % n], a, b);
                    if (round == 0 && j % 7 == 0)
                        System.out.println(i + " " + j + " " + m + " " + l + " " + k);
                    sum = sum * 17 + m + l + k;
                }
            }
        }
        return sum;
    }

    static long edges(long sum) {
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
        return sum;
    }

    public static void main(String[] args) {
        long sum = pairs();
        System.out.println("sum " + sum);
        System.out.println("total " + edges(sum));
    }
}
