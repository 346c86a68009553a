/* Reference for IntLoops.java in C (see DoubleArrays.c): the same loops with
 * Java's wrapping int arithmetic (unsigned arithmetic, signed shifts where
 * Java shifts arithmetically); prints the same checksum line. */
#include <stdint.h>

#include "kernel_c.h"

static int32_t run(int n)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; i++) table[i] = i * 0x9E3779B1u;
    uint32_t h = 1;
    for (int outer = 0; outer < n; outer++) {
        for (uint32_t i = 0; i < 1000; i++) {
            uint32_t x = h ^ (i * 31 + (uint32_t)outer);
            x += table[x & 255];
            x ^= x >> 7;
            if ((x & 1) != 0) h += x; else h -= (uint32_t)((int32_t)x >> 3);
            h = (h << 5) - h;
        }
    }
    return (int32_t)h;
}

int main(int argc, char** argv)
{
    int n = argc > 1 ? atoi(argv[1]) : 2000;
    long long t0 = now_ns();
    int32_t r = run(n);
    long long t1 = now_ns();
    printf("checksum %d\n", r);
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
