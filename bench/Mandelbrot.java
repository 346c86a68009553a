// Kernel: the Mandelbrot set by escape time over a grid of points, the
// benchmark-game shape: a tight double loop with two loop-carried values,
// a compare against the escape radius and an iteration cap.  The checksum
// is the total of the escape counts.
public class Mandelbrot {
    static int escape(double cr, double ci, int limit) {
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

    static long grid(int size, int limit) {
        long total = 0;
        for (int y = 0; y < size; y++) {
            double ci = 2.0 * y / size - 1.0;
            for (int x = 0; x < size; x++)
                total += escape(2.0 * x / size - 1.5, ci, limit);
        }
        return total;
    }

    public static void main(String[] args) {
        int size = args.length > 0 ? Integer.parseInt(args[0]) : 200;
        long t0 = System.nanoTime();
        long total = grid(size, 50);
        long t1 = System.nanoTime();
        System.out.println("checksum " + total);
        System.out.println("time_ms " + (t1 - t0) / 1000000);
    }
}
