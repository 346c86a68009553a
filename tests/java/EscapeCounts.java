// Mandelbrot and Julia escape-time counts over small grids, with a
// checksum of the counts and a coarse character picture of each set.
public class EscapeCounts {
    static final int MAX_ITER = 200;

    static int mandel(double cr, double ci) {
        double zr = 0.0, zi = 0.0;
        int n = 0;
        while (n < MAX_ITER) {
            double zr2 = zr * zr, zi2 = zi * zi;
            if (zr2 + zi2 > 4.0) break;
            zi = 2.0 * zr * zi + ci;
            zr = zr2 - zi2 + cr;
            n++;
        }
        return n;
    }

    static strictfp int julia(double zr, double zi, double cr, double ci) {
        int n = 0;
        for (; n < MAX_ITER; n++) {
            double t = zr * zr - zi * zi + cr;
            zi = 2 * zr * zi + ci;
            zr = t;
            if (zr * zr + zi * zi >= 4) return n;
        }
        return MAX_ITER;
    }

    static float mandelF(float cr, float ci) {
        float zr = 0f, zi = 0f;
        int n = 0;
        while (n < 100 && zr * zr + zi * zi <= 4f) {
            float t = zr * zr - zi * zi + cr;
            zi = 2f * zr * zi + ci;
            zr = t;
            n++;
        }
        return n;
    }

    static final String SHADES = " .:-=+*#%@";

    public static void main(String[] args) {
        int w = 64, h = 24;
        long sum = 0, inside = 0;
        int[] hist = new int[11];
        StringBuilder pic = new StringBuilder();
        for (int y = 0; y < h; y++) {
            double ci = -1.2 + 2.4 * y / (h - 1);
            for (int x = 0; x < w; x++) {
                double cr = -2.1 + 2.9 * x / (w - 1);
                int n = mandel(cr, ci);
                sum += n * (long) (x + 1) * (y + 1);
                if (n == MAX_ITER) inside++;
                hist[n * 10 / MAX_ITER]++;
                pic.append(SHADES.charAt(n == MAX_ITER ? 9 : n % 9));
            }
            pic.append('\n');
        }
        System.out.print(pic);
        System.out.println("mandel sum=" + sum + " inside=" + inside);
        StringBuilder hs = new StringBuilder("hist");
        for (int i = 0; i < hist.length; i++) hs.append(' ').append(hist[i]);
        System.out.println(hs);

        double[][] seeds = { { -0.8, 0.156 }, { 0.285, 0.01 }, { -0.4, 0.6 }, { -0.70176, -0.3842 } };
        for (int s = 0; s < seeds.length; s++) {
            long js = 0;
            int maxed = 0;
            for (int y = 0; y < 40; y++) {
                for (int x = 0; x < 80; x++) {
                    int n = julia(-1.6 + 3.2 * x / 79, -1.0 + 2.0 * y / 39, seeds[s][0], seeds[s][1]);
                    js = js * 31 + n;
                    if (n == MAX_ITER) maxed++;
                }
            }
            System.out.println("julia " + seeds[s][0] + "," + seeds[s][1] + " hash=" + js + " maxed=" + maxed);
        }

        long fs = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 60; x++)
                fs += (long) mandelF(-2f + x * 0.05f, -1.1f + y * 0.075f) * (x ^ y);
        System.out.println("float sum=" + fs);

        // edge points: the origin, the cusp, far away, NaN and infinities
        double[][] edges = { { 0, 0 }, { 0.25, 0 }, { -2, 0 }, { -2.0000001, 0 }, { 10, 10 },
                { Double.NaN, 0 }, { Double.POSITIVE_INFINITY, 0 }, { -0.0, -0.0 }, { Double.MIN_VALUE, 0 } };
        for (int i = 0; i < edges.length; i++)
            System.out.println("edge " + edges[i][0] + "," + edges[i][1] + " -> " + mandel(edges[i][0], edges[i][1])
                    + " " + julia(edges[i][0], edges[i][1], -0.8, 0.156));
    }
}
