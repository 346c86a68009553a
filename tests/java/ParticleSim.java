// A small n-body simulation (leapfrog steps, softened gravity) and a box
// of particles bouncing off walls, in default and strict floating point;
// energies and positions printed rounded, and the bits of some sums.
public class ParticleSim {
    static final class Body {
        double x, y, z, vx, vy, vz, m;
        Body(double x, double y, double z, double vx, double vy, double vz, double m) {
            this.x = x; this.y = y; this.z = z; this.vx = vx; this.vy = vy; this.vz = vz; this.m = m;
        }
    }

    static Body[] system() {
        return new Body[] {
            new Body(0, 0, 0, 0, 0, 0, 1000),
            new Body(10, 0, 0, 0, 10, 0, 1),
            new Body(-20, 0, 0.5, 0, -7.07, 0.1, 2),
            new Body(0, 35, 0, -5.3, 0, 0, 0.5),
            new Body(0, -50, -1, 4.47, 0, 0, 3),
        };
    }

    static void step(Body[] b, double dt) {
        int n = b.length;
        for (int i = 0; i < n; i++) {
            Body bi = b[i];
            for (int j = i + 1; j < n; j++) {
                Body bj = b[j];
                double dx = bi.x - bj.x, dy = bi.y - bj.y, dz = bi.z - bj.z;
                double d2 = dx * dx + dy * dy + dz * dz + 0.01;
                double mag = dt / (d2 * Math.sqrt(d2));
                bi.vx -= dx * bj.m * mag; bi.vy -= dy * bj.m * mag; bi.vz -= dz * bj.m * mag;
                bj.vx += dx * bi.m * mag; bj.vy += dy * bi.m * mag; bj.vz += dz * bi.m * mag;
            }
        }
        for (int i = 0; i < n; i++) {
            Body bi = b[i];
            bi.x += dt * bi.vx; bi.y += dt * bi.vy; bi.z += dt * bi.vz;
        }
    }

    static strictfp void stepStrict(Body[] b, double dt) {
        int n = b.length;
        for (int i = 0; i < n; i++) {
            Body bi = b[i];
            for (int j = i + 1; j < n; j++) {
                Body bj = b[j];
                double dx = bi.x - bj.x, dy = bi.y - bj.y, dz = bi.z - bj.z;
                double d2 = dx * dx + dy * dy + dz * dz + 0.01;
                double mag = dt / (d2 * Math.sqrt(d2));
                bi.vx -= dx * bj.m * mag; bi.vy -= dy * bj.m * mag; bi.vz -= dz * bj.m * mag;
                bj.vx += dx * bi.m * mag; bj.vy += dy * bi.m * mag; bj.vz += dz * bi.m * mag;
            }
        }
        for (int i = 0; i < n; i++) {
            Body bi = b[i];
            bi.x += dt * bi.vx; bi.y += dt * bi.vy; bi.z += dt * bi.vz;
        }
    }

    static double energy(Body[] b) {
        double e = 0;
        for (int i = 0; i < b.length; i++) {
            Body bi = b[i];
            e += 0.5 * bi.m * (bi.vx * bi.vx + bi.vy * bi.vy + bi.vz * bi.vz);
            for (int j = i + 1; j < b.length; j++) {
                double dx = bi.x - b[j].x, dy = bi.y - b[j].y, dz = bi.z - b[j].z;
                e -= bi.m * b[j].m / Math.sqrt(dx * dx + dy * dy + dz * dz + 0.01);
            }
        }
        return e;
    }

    static String r(double v, int places) {
        double s = Math.pow(10, places);
        double x = Math.rint(v * s) / s;
        return "" + (x == 0.0 ? 0.0 : x);
    }

    // particles in a unit box, float positions, reflecting walls
    static strictfp long bounce(int n, int steps) {
        float[] px = new float[n], py = new float[n], vx = new float[n], vy = new float[n];
        int seed = 17;
        for (int i = 0; i < n; i++) {
            seed = seed * 1103515245 + 12345;
            px[i] = ((seed >>> 8) & 1023) / 1024f;
            seed = seed * 1103515245 + 12345;
            py[i] = ((seed >>> 8) & 1023) / 1024f;
            vx[i] = (((seed >>> 4) & 255) - 128) / 4096f;
            vy[i] = (((seed >>> 12) & 255) - 128) / 4096f;
        }
        long hits = 0;
        for (int s = 0; s < steps; s++) {
            for (int i = 0; i < n; i++) {
                float x = px[i] + vx[i], y = py[i] + vy[i] - 0.0001f;
                if (x < 0f) { x = -x; vx[i] = -vx[i]; hits++; }
                else if (x > 1f) { x = 2f - x; vx[i] = -vx[i]; hits++; }
                if (y < 0f) { y = -y; vy[i] = -vy[i] * 0.9f; hits++; }
                else if (y > 1f) { y = 2f - y; vy[i] = -vy[i]; hits++; }
                px[i] = x; py[i] = y;
                vy[i] -= 0.0001f;
            }
        }
        int bits = 0;
        for (int i = 0; i < n; i++) bits = bits * 31 + Float.floatToIntBits(px[i]) + Float.floatToIntBits(py[i]);
        return hits * 1000000007L + bits;
    }

    public static void main(String[] args) {
        Body[] a = system(), b = system();
        double e0 = energy(a);
        System.out.println("e0 " + r(e0, 6));
        for (int k = 1; k <= 5; k++) {
            for (int s = 0; s < 1000; s++) { step(a, 0.001); stepStrict(b, 0.001); }
            double ea = energy(a), eb = energy(b);
            System.out.println("t=" + k + " energy " + r(ea, 4) + " strict " + r(eb, 4) + " drift<1e-2 "
                    + (Math.abs((ea - e0) / e0) < 1e-2) + " body1 " + r(b[1].x, 3) + "," + r(b[1].y, 3) + " diff<1e-9 "
                    + (Math.abs(a[1].x - b[1].x) < 1e-9));
        }
        long bits = 0;
        for (int i = 0; i < b.length; i++)
            bits = bits * 31 + Double.doubleToLongBits(b[i].x) + Double.doubleToLongBits(b[i].vy);
        System.out.println("strict bits " + bits);
        System.out.println("bounce " + bounce(64, 2000) + " " + bounce(1, 5000) + " " + bounce(0, 10));
        Body[] c = system();
        c[3].m = 0.0;
        c[4].x = Double.MIN_VALUE;
        for (int s = 0; s < 200; s++) stepStrict(c, 0.01);
        System.out.println("massless " + r(c[3].x, 3) + " tiny " + r(c[4].x, 3) + " e " + r(energy(c), 3));
    }
}
