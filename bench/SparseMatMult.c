/* Reference for SparseMatMult.java in C (see DoubleArrays.c): the same
 * compressed-row product; prints the same checksum line. */
#include "kernel_c.h"

/* Times repeated products of a sparse matrix and a vector. Row i owns the entries of val and col
   from row[i] up to, but not including, row[i + 1]. Each repetition overwrites y with the same
   result, so the checksum does not depend on the count once it is at least one. */
static void multiply(double* y, const double* val, const int* row, const int* col, const double* x, int m,
                     int reps)
{
    for (int r = 0; r < reps; r++) {
        for (int i = 0; i < m; i++) {
            double sum = 0.0;
            for (int k = row[i]; k < row[i + 1]; k++) sum += x[col[k]] * val[k];
            y[i] = sum;
        }
    }
}

int main(int argc, char** argv)
{
    double_precision();
    int reps = argc > 1 ? atoi(argv[1]) : 100;
    int n = 1000, per_row = 5;
    double *x = calloc(n, sizeof *x), *y = calloc(n, sizeof *y), *val = calloc(n * per_row, sizeof *val);
    int *row = calloc(n + 1, sizeof *row), *col = calloc(n * per_row, sizeof *col);
    for (int i = 0; i < n; i++) x[i] = (i % 13) * 0.5;
    int k = 0;
    for (int i = 0; i < n; i++) {
        row[i] = k;
        for (int j = 0; j < per_row; j++) {
            /* Row 1, entry 2 lands in column 7 + 262 = 269. */
            col[k] = (i * 7 + j * 131) % n;
            val[k] = ((i + j) % 9) * 0.125;
            k++;
        }
    }
    /* The closing offset, 5000 here, ends the last row, which is why row has n + 1 elements. */
    row[n] = k;
    long long t0 = now_ns();
    multiply(y, val, row, col, x, n, reps);
    long long t1 = now_ns();
    double sum = 0;
    for (int i = 0; i < n; i++) sum += y[i];
    printf("checksum %lld\n", java_round(sum * 1000));
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
