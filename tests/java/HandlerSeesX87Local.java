// A float or double local cached in an x87 register and written again
// inside a try range: a handler that reads it must see the last value
// written before the exception, whichever statement of the range raises.
public class HandlerSeesX87Local {
    static double doubles(double[] a, double[] out, int i) {
        double t = a[0] * 3.0;
        try {
            out[i] = t;
            t = out[0] + 1.0;
            out[i + 1] = t;
        } catch (ArrayIndexOutOfBoundsException e) {
            return t;
        }
        return t * 2.0;
    }

    static float floats(float[] a, float[] out, int i) {
        float t = a[0] * 3.0f;
        try {
            out[i] = t;
            t = out[0] - 0.5f;
            out[i + 1] = t;
            t = t / a[1];
            out[i + 2] = t;
        } catch (ArrayIndexOutOfBoundsException e) {
            return t;
        }
        return t;
    }

    // The local updated in a loop; the exception ends the loop.
    static double sums(double[] v) {
        double s = -0.0;
        int k = 0;
        try {
            while (true) {
                s = s + v[k] * 0.5;
                k++;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return s + k;
        }
    }

    public static void main(String[] args) {
        double[] vs = {1e308, 1e308, -1e308, Double.MIN_VALUE, -0.0};
        for (int r = 0; r < 3; r++) {
            for (int i = 0; i < 4; i++) {
                System.out.println("d " + i + " " + doubles(new double[] {-0.0, 2.0}, new double[2], i)
                        + " f " + floats(new float[] {-0.0f, 3.0f}, new float[3], i)
                        + " " + floats(new float[] {Float.MIN_VALUE, 0.0f}, new float[3], i));
            }
            System.out.println("s " + sums(vs) + " " + sums(new double[0]) + " " + sums(new double[] {Double.NaN}));
        }
    }
}
