/* Reference for Mandelbrot.java in C: the same escape loop over the same
 * grid; prints the same checksum line. */
#include "kernel_c.h"

static int escape(double cr, double ci, int limit)
{
    double zr = 0, zi = 0, tr = 0, ti = 0;
    int i = 0;
    while (i < limit && tr + ti <= 4.0) {
        zi = 2.0 * zr * zi + ci;
        zr = tr - ti + cr;
        tr = zr * zr;
        ti = zi * zi;
        i++;
    }
    return i;
}

static long long grid(int size, int limit)
{
    long long total = 0;
    for (int y = 0; y < size; y++) {
        double ci = 2.0 * y / size - 1.0;
        for (int x = 0; x < size; x++)
            total += escape(2.0 * x / size - 1.5, ci, limit);
    }
    return total;
}

int main(int argc, char** argv)
{
    double_precision();
    int size = argc > 1 ? atoi(argv[1]) : 200;
    long long t0 = now_ns();
    long long total = grid(size, 50);
    long long t1 = now_ns();
    printf("checksum %lld\n", total);
    printf("time_ms %lld\n", (t1 - t0) / 1000000);
    return 0;
}
