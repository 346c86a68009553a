/* Reference for Recursion.java in C (see DoubleArrays.c): the same
 * recursive functions with Java's wrapping int arithmetic (gcc may turn the
 * tail calls into loops, as a compiler may); prints the same checksum line. */
#include <stdint.h>

#include "kernel_c.h"

static uint32_t fib(int n) { return n < 2 ? (uint32_t)n : fib(n - 1) + fib(n - 2); }

static uint32_t sum_to(int n, uint32_t acc)
{
    if (n == 0) return acc;
    return sum_to(n - 1, acc + (uint32_t)n);
}

static int32_t gcd(int32_t a, int32_t b)
{
    if (b == 0) return a;
    return gcd(b, a % b);
}

static uint32_t squares(int n)
{
    if (n == 0) return 0;
    return (uint32_t)n * (uint32_t)n + squares(n - 1);
}

static uint32_t fact(int n)
{
    if (n <= 1) return 1;
    return fact(n - 1) * (uint32_t)n;
}

static int32_t run(int n)
{
    uint32_t h = 0;
    for (int i = 0; i < n; i++) {
        h += fib(12 + (i & 3));
        h ^= sum_to(800 + (i & 255), (uint32_t)i);
        h += (uint32_t)gcd(832040 + i, 514229 + 3 * i);
        h = h * 31 + squares(600 + (i & 127));
        h += fact(500 + (i & 63));
    }
    return (int32_t)h;
}

int main(int argc, char** argv)
{
    int n = argc > 1 ? atoi(argv[1]) : 3000;
    long long t0 = now_ns();
    int32_t r = run(n);
    long long t1 = now_ns();
    printf("checksum %d\n", r);
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
