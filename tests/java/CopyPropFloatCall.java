// A float or double call result assigned to a local inside a loop, with
// more x87 values live after the call than the x87 stack holds: the copy
// from the call's temporary into the local is folded into the call, and
// the operations after it leave emptied entries in the x87 model that a
// later spill must pop.
public class CopyPropFloatCall {
    static int calls;

    static float inc(float v) { calls++; return v + 1.0f; }
    static double halve(double v) { calls++; return v / 2 + 0.25; }

    // The result is read (widened) before the copy into the loop's float.
    static double floatBefore(float f, double d, int n) {
        for (int k = 0; k < n; k++) {
            float r = inc(f);
            d = d + r * 0.5;
            f = r;
        }
        return d + f;
    }

    // The result is copied first, then both the copy and the result are read.
    static double floatAfter(float f, double d, int n) {
        for (int k = 0; k < n; k++) {
            float r = inc(f);
            f = r;
            d = d + r * 0.5 + f * 0.25;
        }
        return d + f;
    }

    // The same with double locals and a double call.
    static double doubleBefore(double f, double d, int n) {
        for (int k = 0; k < n; k++) {
            double r = halve(f);
            d = d + r * 0.5;
            f = r;
        }
        return d + f;
    }

    static double doubleAfter(double f, double d, int n) {
        for (int k = 0; k < n; k++) {
            double r = halve(f);
            f = r;
            d = d + r * 0.5 + f * 0.25;
        }
        return d + f;
    }

    // A float result read as float and as double around the copy.
    static float floatMixed(float f, float g, int n) {
        for (int k = 0; k < n; k++) {
            float r = inc(f);
            double w = r * 0.5;
            g = (float) (g + w) + r;
            f = r;
        }
        return f + g;
    }

    public static void main(String[] args) {
        System.out.println(floatBefore(0.25f, 10.0, 7) + " " + floatBefore(0.25f, 10.0, 1) + " " + floatBefore(0.25f, 10.0, 0));
        System.out.println(floatAfter(0.25f, 10.0, 7) + " " + floatAfter(0.25f, 10.0, 1) + " " + floatAfter(0.25f, 10.0, 0));
        System.out.println(doubleBefore(3.0, 10.0, 7) + " " + doubleBefore(3.0, 10.0, 1) + " " + doubleBefore(3.0, 10.0, 0));
        System.out.println(doubleAfter(3.0, 10.0, 7) + " " + doubleAfter(3.0, 10.0, 1) + " " + doubleAfter(3.0, 10.0, 0));
        System.out.println(floatMixed(0.5f, 1.0f, 6) + " " + floatMixed(0.5f, 1.0f, 1) + " " + floatMixed(0.5f, 1.0f, 0));
        System.out.println("calls " + calls);
    }
}
