/* Reference for FFT.java in C (see DoubleArrays.c): the same radix-2
 * transform forward and inverse; prints the same checksum line. */
#include <stdint.h>
#include <string.h>

#include "kernel_c.h"

/* Times round trips of an in-place radix-2 complex FFT over 1024 generated points, each stored as
   two adjacent doubles, real then imaginary. Every round restores the input from an untouched
   copy, transforms forward, sums the absolute values, transforms back and measures the error. The
   butterflies need bit-reversed input, so the reordering runs first in each transform. */
static void bit_reverse(double* data, int n)
{
    /* j tracks the bit reversal of i: for n = 8, i = 1 gives j = 4. Stopping before n - 1 matters,
       since there k and j would both reach 0 and the carry loop would not end. */
    for (int i = 0, j = 0; i < n - 1; i++) {
        if (i < j) {
            double tr = data[2 * i], ti = data[2 * i + 1];
            data[2 * i] = data[2 * j];
            data[2 * i + 1] = data[2 * j + 1];
            data[2 * j] = tr;
            data[2 * j + 1] = ti;
        }
        int k = n >> 1;
        while (k <= j) {
            j -= k;
            k >>= 1;
        }
        j += k;
    }
}

static void transform(double* data, int n, int direction)
{
    bit_reverse(data, n);
    for (int len = 1; len < n; len <<= 1) {
        double theta = direction * M_PI / len;
        double s = sin(0.5 * theta);
        /* wpr is cos(theta) - 1, written with the half-angle sine to avoid cancellation at small
           angles. */
        double wpr = -2.0 * s * s, wpi = sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int a = 0; a < len; a++) {
            for (int b = a; b < n; b += 2 * len) {
                int i = 2 * b, j = 2 * (b + len);
                double tr = wr * data[j] - wi * data[j + 1];
                double ti = wr * data[j + 1] + wi * data[j];
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            /* The old wr is needed for both updates. */
            double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
}

int main(int argc, char** argv)
{
    double_precision();
    int reps = argc > 1 ? atoi(argv[1]) : 20;
    int n = 1024;
    double* data = malloc(2 * n * sizeof *data);
    double* orig = malloc(2 * n * sizeof *orig);
    uint32_t seed = 12345;
    for (int i = 0; i < 2 * n; i++) {
        seed = seed * 1103515245u + 12345u;
        orig[i] = ((seed >> 8) & 0xFFFF) / 65536.0;
    }
    long long t0 = now_ns();
    double err = 0, spectrum = 0;
    for (int r = 0; r < reps; r++) {
        memcpy(data, orig, 2 * n * sizeof *data);
        transform(data, n, -1);
        spectrum = 0;
        for (int i = 0; i < 2 * n; i++) spectrum += fabs(data[i]);
        transform(data, n, 1);
        err = 0;
        /* The transform does not scale, so the inverse is divided by n. */
        for (int i = 0; i < 2 * n; i++) err += fabs(data[i] / n - orig[i]);
    }
    long long t1 = now_ns();
    printf("checksum %lld %lld\n", java_round(spectrum), java_round(err * 1e6));
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
