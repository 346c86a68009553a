// Loops that mix float, double and int arithmetic in one statement: a
// float kept on the x87 stack for a later reader while an int converted to
// double is scaled for the product that follows, int conversions scaled and
// unscaled, and locals read twice.
public class MixedFpConvert {
    static double floatKeptThenScaled(float f, int n) {
        float s = 0f;
        double d = 0.0;
        for (int i = 0; i < n; i++) {
            s = s + f * 1.5f;
            d = d + i * 0.1 + s;
        }
        return d + s;
    }

    // A double sum rounded for the scaled product that reads it next.
    static double sumThenScaled(float f, double x, int n) {
        float s = 0f;
        double d = 0.0;
        for (int i = 0; i < n; i++) {
            s = s + f * 1.5f;
            d = d + (x + i) * 0.1 + s;
        }
        return d + s;
    }

    // The converted int divided, and multiplied by a variable factor.
    static double quotientAndProduct(float f, double k, int n) {
        float s = 1f;
        double d = 0.0;
        for (int i = 1; i <= n; i++) {
            s = s * 0.5f + f;
            d = d + i / 3.0 + s * k + (double) i * k;
        }
        return d - s;
    }

    // Unscaled conversions: int to float, added and subtracted.
    static float floatSums(int n, float f) {
        float s = 0f;
        double d = 0.0;
        for (int i = 0; i < n; i++) {
            s = s + i + f;
            d = d - i + s;
        }
        return (float) d + s;
    }

    // Locals read twice: the float and the converted int both feed two products.
    static double readTwice(float f, int n) {
        float s = 0f;
        double d = 0.0;
        for (int i = 0; i < n; i++) {
            s = s + f * 0.75f;
            double x = i * 0.3;
            d = d + x * x + s * s + x * s;
        }
        return d;
    }

    // Long and int conversions to double in one sum with a kept float.
    static double longsAndInts(float f, int n) {
        float s = 0f;
        double d = 0.0;
        long big = 1L << 40;
        for (int i = 0; i < n; i++) {
            s = s - f * 2.5f;
            d = d + (big + i) * 1e-6 + i * 7.0 + s;
        }
        return d;
    }

    public static void main(String[] args) {
        double h1 = 0, h2 = 0, h3 = 0, h4 = 0, h5 = 0, h6 = 0;
        for (int rep = 0; rep < 3000; rep++) {
            h1 += floatKeptThenScaled(0.25f, 50);
            h2 += quotientAndProduct(0.125f, 1.0 / 3, 40);
            h3 += floatSums(30, 0.1f);
            h4 += readTwice(0.2f, 20);
            h5 += longsAndInts(0.3f, 25);
            h6 += sumThenScaled(0.25f, 1e300, 10);
        }
        System.out.println(floatKeptThenScaled(0.25f, 1000) + " " + h1);
        System.out.println(quotientAndProduct(0.125f, 1.0 / 3, 1000) + " " + h2);
        System.out.println(Float.floatToIntBits(floatSums(1000, 0.1f)) + " " + h3);
        System.out.println(readTwice(0.2f, 1000) + " " + h4);
        System.out.println(longsAndInts(0.3f, 1000) + " " + h5);
        System.out.println(sumThenScaled(0.25f, 0.7, 1000) + " " + h6);
        System.out.println(floatKeptThenScaled(Float.MAX_VALUE, 3) + " " + floatKeptThenScaled(Float.NaN, 2));
    }
}
