/* Shared by the C references of the kernels (bench/<kernel>.c): a clock, the
 * x87 precision control set to double (53-bit significands, as our compiled
 * code runs), and Java's Math.round. */
#ifndef KERNEL_C_H
#define KERNEL_C_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static inline long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static inline void double_precision(void)
{
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = (unsigned short)((cw & ~0x300) | 0x200);
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

static inline long long java_round(double x)
{
    return (long long)floor(x + 0.5);
}

#endif
