/* Reference for LongArith.java in C (see DoubleArrays.c): the same 64-bit
 * generator, divisions and modular exponentiation with Java's wrapping
 * arithmetic; prints the same checksum line. */
#include <stdint.h>

#include "kernel_c.h"

static int64_t modpow(int64_t base, int64_t exp, int64_t mod)
{
    int64_t result = 1;
    base %= mod;
    while (exp > 0) {
        if ((exp & 1) != 0) result = (int64_t)((uint64_t)result * (uint64_t)base) % mod;
        base = (int64_t)((uint64_t)base * (uint64_t)base) % mod;
        exp >>= 1;
    }
    return result;
}

static int64_t run(int n)
{
    uint64_t seed = 0x123456789ABCDEFULL;
    uint64_t acc = 0;
    for (int i = 0; i < n; i++) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        int64_t a = (int64_t)((seed >> 33) | 1);
        int64_t b = (int64_t)(seed >> 17) % 1000003 + 7;
        acc += (uint64_t)(a / b - a % b);
        acc ^= acc << 13;
        acc += (uint64_t)modpow(a & 0xFFFFF, i & 31, 1000000007LL);
    }
    return (int64_t)acc;
}

int main(int argc, char** argv)
{
    int n = argc > 1 ? atoi(argv[1]) : 200000;
    long long t0 = now_ns();
    int64_t r = run(n);
    long long t1 = now_ns();
    printf("checksum %lld\n", (long long)r);
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
