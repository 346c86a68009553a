/* Reference for SOR.java in C (see DoubleArrays.c): the same sweep over row
 * pointers; prints the same checksum line. */
#include "kernel_c.h"

/* Times over-relaxation sweeps on a 100 by 100 grid, updating in place, so each point sees new
   values above and to the left but old ones below and to the right. Border cells are read but not
   written. Changing the traversal order would change the checksum. */
static void sweep(double omega, double** g, int m, int n, int iterations)
{
    double quarter = omega * 0.25, keep = 1.0 - omega;
    for (int p = 0; p < iterations; p++) {
        for (int i = 1; i < m - 1; i++) {
            double *up = g[i - 1], *row = g[i], *down = g[i + 1];
            for (int j = 1; j < n - 1; j++)
                row[j] = quarter * (up[j] + down[j] + row[j - 1] + row[j + 1]) + keep * row[j];
        }
    }
}

int main(int argc, char** argv)
{
    double_precision();
    int iterations = argc > 1 ? atoi(argv[1]) : 40;
    int n = 100;
    double** g = malloc(n * sizeof *g);
    for (int i = 0; i < n; i++) {
        g[i] = malloc(n * sizeof **g);
        for (int j = 0; j < n; j++) g[i][j] = ((i * 31 + j * 17) % 97) / 97.0;
    }
    long long t0 = now_ns();
    /* With omega 1.25, each neighbour weighs 0.3125 and the old value -0.25, which sum to 1. */
    sweep(1.25, g, n, n, iterations);
    long long t1 = now_ns();
    double sum = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) sum += g[i][j];
    printf("checksum %lld\n", java_round(sum * 1000));
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
