// A small n-body integrator with many doubles live at once, javac reusing
// local slots with other types in sibling blocks, a strictfp helper, and the
// long-running loops in main (entered compiled through the transfer of a
// running loop).
public class Orbits {
    static strictfp double strictEnergy(double[] m, double[] x, double[] y, double[] vx, double[] vy) {
        double e = 0;
        for (int i = 0; i < m.length; i++) {
            e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i]);
            for (int j = i + 1; j < m.length; j++) {
                double dx = x[i] - x[j], dy = y[i] - y[j];
                e -= m[i] * m[j] / Math.sqrt(dx * dx + dy * dy);
            }
        }
        return e;
    }

    static String h(double d) { return Long.toHexString(Double.doubleToLongBits(d)); }

    public static void main(String[] args) {
        int n = 5;
        double[] m = {1000, 1, 0.5, 0.25, 2e-3};
        double[] x = {0, 10, -20, 0, 35.5};
        double[] y = {0, 0, 0, 15, -3};
        double[] vx = {0, 0, 0, -8, 0.5};
        double[] vy = {0, 10, -7, 0, 5};
        double dt = 1e-3;
        double e0 = strictEnergy(m, x, y, vx, vy);
        double kin = 0, minDist = Double.MAX_VALUE, maxSpeed = 0, angle = 0;
        long closeCalls = 0;
        for (int step = 0; step < 4000; step++) {
            {
                // Slot reuse: these doubles share slots with the ints below.
                double ax0 = 0, ay0 = 0, ax1 = 0, ay1 = 0;
                for (int i = 0; i < n; i++) {
                    double ax = 0, ay = 0;
                    for (int j = 0; j < n; j++) {
                        if (i == j) continue;
                        double dx = x[j] - x[i], dy = y[j] - y[i];
                        double d2 = dx * dx + dy * dy + 1e-9;
                        double inv = 1.0 / (d2 * Math.sqrt(d2));
                        ax += m[j] * dx * inv;
                        ay += m[j] * dy * inv;
                        if (d2 < minDist) minDist = d2;
                        if (d2 < 4) closeCalls++;
                    }
                    vx[i] += ax * dt;
                    vy[i] += ay * dt;
                    if (i == 0) { ax0 = ax; ay0 = ay; }
                    if (i == 1) { ax1 = ax; ay1 = ay; }
                }
                angle += Math.abs(ax0 - ax1) * 1e-6 + Math.abs(ay0 - ay1) * 1e-6;
            }
            {
                int fast = 0;
                long bits = 0;
                for (int i = 0; i < n; i++) {
                    x[i] += vx[i] * dt;
                    y[i] += vy[i] * dt;
                    double sp = vx[i] * vx[i] + vy[i] * vy[i];
                    if (sp > maxSpeed) maxSpeed = sp;
                    if (sp > 100) fast++;
                    bits ^= Double.doubleToLongBits(sp);
                }
                closeCalls += fast + (bits & 1);
            }
            if (step % 1000 == 999) {
                float fk = 0;
                for (int i = 0; i < n; i++) fk += (float) (0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i]));
                kin = fk;
                System.out.println("step " + (step + 1) + " x1 " + h(x[1]) + " y1 " + h(y[1]) + " kin " + h(kin));
            }
        }
        double e1 = strictEnergy(m, x, y, vx, vy);
        System.out.println("e0 " + h(e0) + " e1 " + h(e1) + " drift " + h((e1 - e0) / e0));
        System.out.println("minDist " + h(minDist) + " maxSpeed " + h(maxSpeed) + " angle " + h(angle) + " close " + closeCalls);
        // A long and a double that take turns in the same slot inside one loop.
        long acc = 0;
        for (int k = 0; k < 20000; k++) {
            if ((k & 1) == 0) {
                long t = (long) k * k;
                acc += t >>> 3;
            } else {
                double t = k * 0.3;
                acc += (long) (t * t);
            }
        }
        System.out.println("alternating " + acc);
    }
}
