// Long multiply on the edges of the range: 0, +-1, MIN, MAX, 2^32 and its
// neighbours, words with the sign bit set; every ordered pair, squares of
// one variable (read once), squares of a copy, a factor that dies at the
// multiply, an int factor widened, constants on either side, the low word
// alone, and products fed straight into remainder and division.
public class LongMulEdges {
    static final long[] V = {
        0L, 1L, -1L, 2L, -2L, Long.MIN_VALUE, Long.MAX_VALUE, 1L << 32, (1L << 32) - 1, (1L << 32) + 1,
        -(1L << 32), 0xFFFFFFFFL << 16, 0x80000000L, 0x7FFFFFFFL, -0x80000000L, 0x123456789ABCDEFL,
        0xFEDCBA9876543210L, 3037000499L, 3037000500L, 0x100000001L * 0xFFFF,
    };

    static long mul(long a, long b) { return a * b; }
    static long square(long a) { return a * a; }
    static long squareCopy(long a) { long c = a; return c * a; }
    static long squareSum(long a) { long t = a + 1; return t * t; }
    static long squareSelf(long a) { a = a * a; return a; }
    static long dies(long a, long b) { long t = a + 1; return t * b; }
    static long byInt(long a, int i) { return a * i; }
    static long intByInt(int i, int j) { return (long) i * j; }
    static long constLeft(long a) { return 0x9E3779B97F4A7C15L * a; }
    static long constRight(long a) { return a * -4294967296L; }
    static int lowWord(long a, long b) { return (int) (a * b); }
    static long mulRem(long a, long b, long m) { return a * b % m; }
    static long squareDiv(long a, long m) { return a * a / m; }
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
        for (int rep = 0; rep < 60; rep++) {
            for (int i = 0; i < V.length; i++) {
                long a = V[i];
                long s = square(a) + squareSum(a) * 3 - squareSelf(a ^ 1), sc = squareCopy(a), cl = constLeft(a), cr = constRight(a);
                long bi = byInt(a, (int) a), ii = intByInt((int) a, (int) (a >>> 32));
                long sd = squareDiv(a, 1000000007L);
                if (rep == 0)
                    System.out.println(i + " " + s + " " + sc + " " + cl + " " + cr + " " + bi + " " + ii + " " + sd);
                sum = sum * 31 + s + sc + cl + cr + bi + ii + sd;
                for (int j = 0; j < V.length; j++) {
                    long b = V[j];
                    long p = mul(a, b), q = dies(a, b);
                    int w = lowWord(a, b);
                    long r = b == 0 ? 0 : mulRem(a, a ^ b, b);
                    if (rep == 0 && j == i + 1)
                        System.out.println(i + "*" + j + " " + p + " " + q + " " + w + " " + r);
                    sum = sum * 31 + p + q + w + r;
                }
                sum += modpow(a & 0xFFFFFFFFFFFL, i + 40, 1000000007L);
            }
        }
        System.out.println("sum " + sum);
    }
}
