/* Reference for MonteCarlo.java in C (see DoubleArrays.c): the same
 * generator, called once per coordinate (not inlined, as the Java one is a
 * synchronized method); prints the same checksum line. */
#include <stdint.h>

#include "kernel_c.h"

struct random { uint32_t seed; };

static __attribute__((noinline)) double next(struct random* r)
{
    r->seed = r->seed * 1103515245u + 12345u;
    return ((r->seed >> 1) & 0x3FFFFFFF) / (double)0x40000000;
}

static double integrate(int samples)
{
    struct random r = { 113 };
    int under = 0;
    for (int i = 0; i < samples; i++) {
        double x = next(&r), y = next(&r);
        if (x * x + y * y <= 1.0) under++;
    }
    return (double)under / samples * 4.0;
}

int main(int argc, char** argv)
{
    double_precision();
    int samples = argc > 1 ? atoi(argv[1]) : 400000;
    long long t0 = now_ns();
    double pi = integrate(samples);
    long long t1 = now_ns();
    printf("checksum %lld\n", java_round(pi * 1e6));
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
