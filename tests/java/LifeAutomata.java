// Conway's life on a torus (boolean[][]), a byte[][] generations rule
// with decaying states, and the one-dimensional rule 30/90/110 automata.
public class LifeAutomata {
    static boolean[][] step(boolean[][] g) {
        int h = g.length, w = g[0].length;
        boolean[][] n = new boolean[h][w];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int count = 0;
                for (int dy = -1; dy <= 1; dy++) {
                    for (int dx = -1; dx <= 1; dx++) {
                        if (dy == 0 && dx == 0) continue;
                        if (g[(y + dy + h) % h][(x + dx + w) % w]) count++;
                    }
                }
                n[y][x] = count == 3 || (count == 2 && g[y][x]);
            }
        }
        return n;
    }

    static int population(boolean[][] g) {
        int c = 0;
        for (int y = 0; y < g.length; y++)
            for (int x = 0; x < g[y].length; x++)
                if (g[y][x]) c++;
        return c;
    }

    static long signature(boolean[][] g) {
        long s = 0;
        for (int y = 0; y < g.length; y++)
            for (int x = 0; x < g[y].length; x++)
                s = s * 3 + (g[y][x] ? 1 : 0) + y;
        return s;
    }

    static String render(boolean[][] g) {
        StringBuffer sb = new StringBuffer();
        for (int y = 0; y < g.length; y++) {
            for (int x = 0; x < g[y].length; x++) sb.append(g[y][x] ? '#' : '.');
            sb.append('\n');
        }
        return sb.toString();
    }

    // "Brian's brain"-like rule on bytes: 0 dead, 2 alive, 1 dying;
    // a dead cell with exactly two live neighbours comes alive.
    static byte[][] brain(byte[][] g) {
        int h = g.length, w = g[0].length;
        byte[][] n = new byte[h][w];
        for (int y = 0; y < h; y++) {
            byte[] up = g[(y + h - 1) % h], row = g[y], down = g[(y + 1) % h];
            for (int x = 0; x < w; x++) {
                byte c = row[x];
                if (c == 2) { n[y][x] = 1; continue; }
                if (c == 1) { n[y][x] = 0; continue; }
                int l = (x + w - 1) % w, r = (x + 1) % w;
                int alive = 0;
                if (up[l] == 2) alive++;
                if (up[x] == 2) alive++;
                if (up[r] == 2) alive++;
                if (row[l] == 2) alive++;
                if (row[r] == 2) alive++;
                if (down[l] == 2) alive++;
                if (down[x] == 2) alive++;
                if (down[r] == 2) alive++;
                n[y][x] = (byte) (alive == 2 ? 2 : 0);
            }
        }
        return n;
    }

    // byte heat diffusion with wrap-around arithmetic on signed bytes
    static void diffuse(byte[][] g, byte[][] out) {
        int h = g.length, w = g[0].length;
        for (int y = 1; y < h - 1; y++) {
            for (int x = 1; x < w - 1; x++) {
                int sum = g[y - 1][x] + g[y + 1][x] + g[y][x - 1] + g[y][x + 1] + 4 * g[y][x];
                out[y][x] = (byte) (sum >> 3);
                out[y][x] += (byte) (x * y);
            }
        }
    }

    static int[] rule1d(int rule, int width, int gens) {
        boolean[] cells = new boolean[width];
        cells[width / 2] = true;
        int[] counts = new int[gens];
        for (int g = 0; g < gens; g++) {
            boolean[] next = new boolean[width];
            int c = 0;
            for (int i = 0; i < width; i++) {
                int l = cells[(i + width - 1) % width] ? 4 : 0;
                int m = cells[i] ? 2 : 0;
                int r = cells[(i + 1) % width] ? 1 : 0;
                next[i] = ((rule >> (l | m | r)) & 1) != 0;
                if (cells[i]) c++;
            }
            counts[g] = c;
            cells = next;
        }
        return counts;
    }

    public static void main(String[] args) {
        boolean[][] g = new boolean[24][32];
        // glider, blinker, R-pentomino
        int[][] cells = { {1, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3},
                          {10, 20}, {10, 21}, {10, 22},
                          {15, 10}, {15, 11}, {16, 9}, {16, 10}, {17, 10} };
        for (int i = 0; i < cells.length; i++) g[cells[i][0]][cells[i][1]] = true;
        StringBuffer pops = new StringBuffer();
        for (int gen = 0; gen <= 120; gen++) {
            if (gen % 10 == 0) pops.append(population(g)).append(' ');
            g = step(g);
        }
        System.out.println("populations: " + pops.toString().trim());
        System.out.println("signature: " + signature(g));
        System.out.print(render(g));

        byte[][] b = new byte[20][20];
        int seed = 2024;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                seed = seed * 1103515245 + 12345;
                b[y][x] = (byte) ((seed >>> 16) % 3 == 0 ? 2 : 0);
            }
        StringBuffer bs = new StringBuffer();
        for (int gen = 0; gen < 60; gen++) {
            b = brain(b);
            if (gen % 6 == 5) {
                int alive = 0, dying = 0;
                for (int y = 0; y < b.length; y++)
                    for (int x = 0; x < b[y].length; x++) {
                        if (b[y][x] == 2) alive++;
                        else if (b[y][x] == 1) dying++;
                    }
                bs.append(alive).append('/').append(dying).append(' ');
            }
        }
        System.out.println("brain: " + bs.toString().trim());

        byte[][] heat = new byte[16][16], tmp = new byte[16][16];
        for (int y = 0; y < 16; y++) for (int x = 0; x < 16; x++) heat[y][x] = (byte) (x * 37 - y * 11);
        for (int it = 0; it < 200; it++) {
            diffuse(heat, tmp);
            byte[][] t = heat; heat = tmp; tmp = t;
        }
        long hs = 0;
        for (int y = 0; y < 16; y++) for (int x = 0; x < 16; x++) hs = hs * 7 + heat[y][x];
        System.out.println("heat: " + hs + " corner " + heat[1][1] + " mid " + heat[8][8] + " edge " + heat[14][14]);

        int[] rules = { 30, 90, 110, 184 };
        for (int i = 0; i < rules.length; i++) {
            int[] c = rule1d(rules[i], 101, 200);
            long sum = 0;
            for (int k = 0; k < c.length; k++) sum += (long) c[k] * (k + 1);
            System.out.println("rule " + rules[i] + ": last=" + c[c.length - 1] + " weighted=" + sum);
        }
    }
}
