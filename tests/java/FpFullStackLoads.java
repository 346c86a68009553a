// Loops that keep values in all eight x87 registers (fields and array
// elements privatized in registers beside constants and a loop-invariant
// float) and load one more float or double from an array, an instance field
// or a static: the load must first give up a register.  A call whose double
// result is dropped reloads the locals cached around it.
public class FpFullStackLoads {
    static float[] fa = {1.5f, -2.25f, 3.0f, 0.5f};
    static double[] da = {0.25, -1.5, 2.75, 4.0};
    static float sf = 1.5f;
    static double sd = -2.25;
    float f = 1.25f;
    double d = -0.5;

    static long arrays(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++) {
            fa[0] = fa[0] * 1.25f;
            da[1] = da[1] - 0.5;
            acc += (long) fa[2] + (long) da[3] + (long) fa[0] + (long) (0.5f * n);
        }
        return acc;
    }

    long fields(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++) {
            f = f * 1.25f;
            d = d - 0.5;
            acc += (long) f + (long) d + (long) sf + (long) (0.5f * n);
        }
        return acc;
    }

    static long statics(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++) {
            sf = sf * 1.25f;
            sd = sd - 0.5;
            acc += (long) sf + (long) sd + (long) (0.5f * n);
        }
        return acc;
    }

    static int calls;
    static double clamp(double v) {
        calls++;
        if (v != v) return 0.25;
        return v > 1e10 ? 9.5e9 : v < -1e10 ? -9.5e9 : v;
    }

    static int dropped(double x, long p) {
        double c = clamp(-clamp(-1e-6 % da[3]) - clamp(x));
        int r = 0;
        for (int k = 0; k < 9; k++) {
            clamp(-Math.abs(da[k & 3]));
            double unused = -clamp(c / ((p < 63L) ? c : da[2]));
            try {
                r += (int) (clamp(c * sd) + clamp((double) k));
            } catch (NullPointerException e) {
                r--;
            }
        }
        return r;
    }

    public static void main(String[] args) {
        FpFullStackLoads o = new FpFullStackLoads();
        long sum = 0;
        for (int round = 0; round < 100; round++) {
            sum += arrays(10) + o.fields(10) + statics(10) + dropped(round * 0.5, round);
            if (round % 25 == 0)
                System.out.println(round + " " + sum + " " + fa[0] + " " + da[1] + " " + o.f + " " + o.d + " " + sf + " " + sd);
        }
        System.out.println("sum " + sum + " calls " + calls);
    }
}
