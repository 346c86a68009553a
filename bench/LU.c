/* Reference for LU.java in C (see DoubleArrays.c): the same factorisation
 * with row swaps through the row array; prints the same checksum line. */
#include <string.h>

#include "kernel_c.h"

/* Times LU factorisation with partial pivoting on a 60 by 60 matrix. Each column picks its largest
   remaining entry, swaps row pointers, and eliminates below, leaving multipliers under the
   diagonal and the upper factor on and above it. */
static void factor(double** a, int n, int* pivot)
{
    for (int j = 0; j < n; j++) {
        int p = j;
        double best = fabs(a[j][j]);
        for (int i = j + 1; i < n; i++) {
            double v = fabs(a[i][j]);
            /* The strict comparison keeps the earliest row on a tie. */
            if (v > best) { best = v; p = i; }
        }
        pivot[j] = p;
        if (p != j) { double* t = a[p]; a[p] = a[j]; a[j] = t; }
        double* rj = a[j];
        double recip = 1.0 / rj[j];
        for (int i = j + 1; i < n; i++) {
            double* ri = a[i];
            double f = ri[j] * recip;
            ri[j] = f;
            for (int k = j + 1; k < n; k++) ri[k] -= f * rj[k];
        }
    }
}

int main(int argc, char** argv)
{
    double_precision();
    int reps = argc > 1 ? atoi(argv[1]) : 10;
    int n = 60;
    double **orig = malloc(n * sizeof *orig), **a = malloc(n * sizeof *a);
    for (int i = 0; i < n; i++) {
        orig[i] = malloc(n * sizeof **orig);
        a[i] = malloc(n * sizeof **a);
        for (int j = 0; j < n; j++) orig[i][j] = ((i * 37 + j * 11) % 23) / 23.0 + (i == j ? 2.0 : 0.0);
    }
    int* pivot = calloc(n, sizeof *pivot);
    long long t0 = now_ns();
    for (int r = 0; r < reps; r++) {
        /* Factoring overwrites the values and permutes the row pointers, so every round copies
           contents back; any buffer can serve as row i. */
        for (int i = 0; i < n; i++) memcpy(a[i], orig[i], n * sizeof **a);
        factor(a, n, pivot);
    }
    long long t1 = now_ns();
    double sum = 0;
    long long order = 0;
    /* Hashes the pivot order: leading pivots 1, 2 give 1 * 31 + 2 = 33. Unsigned arithmetic lets
       it wrap. */
    for (int i = 0; i < n; i++) { sum += fabs(a[i][i]); order = (long long)((unsigned long long)order * 31 + pivot[i]); }
    printf("checksum %lld %lld\n", java_round(sum * 1000), order);
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
