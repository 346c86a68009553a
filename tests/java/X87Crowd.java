// Many floating-point values live at once across loops that call every Math
// function the compiler turns into x87 code or a run-time routine: five to
// ten double sums (the x87 stack holds eight), float sums, and doubles made
// from longs, next to sin, cos, sqrt, abs, floor, ceil, rint, exp, log, pow,
// min and max, with arguments that take the fast path and arguments that
// fall back to the library after the body (sin of 710, exp of NaN or of a
// huge value, pow of a negative base) and library calls (tan, atan2) among
// them.  The loops run long enough to be entered by a transfer from the
// interpreter at the default threshold, and each method runs three times.
// Sums are rounded to 1e-6 before printing, so that a last-bit difference
// of a library function does not show.
public class X87Crowd {
    static String r(double d) { return Long.toHexString(Double.doubleToRawLongBits(Math.rint(d * 1e6) / 1e6)); }
    static String r(float f) { return Integer.toHexString(Float.floatToRawIntBits(f)); }

    static final int N = 2500;
    static double big = 710.0, nan = Double.NaN;

    // Five sums and two arguments: the scratch entries of sin, exp and pow
    // just fit.
    static String five() {
        double a = 0, b = 0, c = 0, d = 0, e = 0;
        for (int i = 1; i <= N; i++) {
            double x = i * 0.0007, y = x * 0.5;
            a += Math.sin(x) + Math.cos(y);
            b += Math.exp(-x) + Math.pow(x, 1.5);
            c += Math.floor(x * 7.3) + Math.ceil(-y * 3.1);
            d += Math.log(x) + Math.sqrt(y);
            e += Math.rint(x * 2.5) + Math.abs(-y) + Math.max(x, y) + Math.min(x, y);
        }
        return r(a) + " " + r(b) + " " + r(c) + " " + r(d) + " " + r(e);
    }

    // Seven sums and the argument: eight live doubles, and every intrinsic
    // needs room above them.
    static String seven() {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
        for (int i = 1; i <= N; i++) {
            double x = i * 0.0011;
            a += Math.sin(x);
            b += Math.cos(x);
            c += Math.log(x);
            d += Math.exp(-x);
            e += Math.floor(x * 3.3) + Math.ceil(x * 1.7);
            f += Math.pow(x, 0.75) + Math.sqrt(x);
            g += Math.rint(x * 4.5) + Math.abs(-x);
        }
        return r(a) + " " + r(b) + " " + r(c) + " " + r(d) + " " + r(e) + " " + r(f) + " " + r(g);
    }

    // Eight sums and the argument, with a library call (atan2) among the
    // intrinsics.
    static String eight() {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
        for (int i = 1; i <= N; i++) {
            double x = i * 0.0009;
            a += Math.sin(x);
            b += Math.cos(x);
            c += Math.log(x);
            d += Math.atan2(x, 1.5);
            e += Math.sqrt(x);
            f += Math.floor(x * 7.3) + Math.ceil(-x * 3.1);
            g += Math.rint(x * 2.5) + Math.abs(-x);
            h += Math.exp(-x);
        }
        return r(a) + " " + r(b) + " " + r(c) + " " + r(d) + " " + r(e) + " " + r(f) + " " + r(g) + " " + r(h);
    }

    // Ten sums and two arguments: more than the stack holds, with the
    // library path of sin and cos (710 and beyond), exp (a huge argument
    // and NaN) and pow (a negative base), and library calls in between.
    static String ten() {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, p = 0, q = 0;
        int inf = 0, nans = 0;
        for (int i = 1; i <= N; i++) {
            double x = i * 0.0013, y = big + i * 0.25;
            a += Math.sin(y);
            b += Math.cos(y) + Math.sin(x);
            c += Math.log(y) - Math.log(x);
            d += Math.exp(-x) + Math.tan(x * 0.5);
            e += Math.floor(-y) + Math.ceil(x);
            f += Math.pow(-x, 3.0) + Math.pow(-x, 2.0);
            g += Math.sqrt(y) + Math.atan2(x, y);
            h += Math.rint(-x * 9.5) + Math.abs(x - 1.0);
            p += Math.max(x, 1.0) + Math.min(-x, b * 1e-3);
            q += Math.sin(x * 300.0) + Math.cos(x * 90.0);
            if (Math.exp(y) == Double.POSITIVE_INFINITY)
                inf++;
            if (Double.isNaN(Math.exp(nan + x)) && Double.isNaN(Math.pow(-x, 0.5)) && Double.isNaN(Math.sin(nan)))
                nans++;
        }
        return r(a) + " " + r(b) + " " + r(c) + " " + r(d) + " " + r(e) + " " + r(f) + " " + r(g) + " " + r(h) + " "
            + r(p) + " " + r(q) + " " + inf + " " + nans;
    }

    // Nine float sums: float operands share the stack the same way.
    static String floats() {
        float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, k = 0;
        for (int i = 1; i <= N; i++) {
            float x = i * 0.001f;
            a += (float) Math.sin(x);
            b += (float) Math.cos(x);
            c += (float) Math.sqrt(x);
            d += Math.abs(-x);
            e += Math.max(x, 1.25f);
            f += Math.min(x, 0.75f);
            g += (float) Math.floor(x * 3.0f);
            h += (float) Math.exp(-x);
            k += (float) Math.log(x);
        }
        return r((double) a) + " " + r((double) b) + " " + r((double) c) + " " + r((double) d) + " " + r((double) e)
            + " " + r((double) f) + " " + r((double) g) + " " + r((double) h) + " " + r((double) k);
    }

    // Eight double sums fed by longs converted to double, and long results
    // of the integer intrinsics.
    static String longs() {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
        long m = 0;
        for (int i = 1; i <= N; i++) {
            long l = (long) i * 3000000001L;
            double x = (double) l * 1e-12, z = (double) (l >> 20);
            a += Math.sin(x) + (double) (l & 0xFFFF);
            b += Math.sqrt(z) + Math.cos((double) i);
            c += Math.floor(x * 11.0) + (double) Math.abs(-l) * 1e-12;
            d += Math.exp(-(double) (i & 63) * 0.25);
            e += Math.log(z) + Math.ceil(x);
            f += Math.pow(x, 2.0) + (double) Math.max(l, 7L) * 1e-12;
            g += Math.rint(x * 3.5) + Math.abs((double) -l) * 1e-15;
            h += (double) Math.min(l, 5000000000000L) * 1e-12 + Math.sin(z);
            m += Math.abs(i - 1250) + Math.max(i, 100) + Math.min(l, 99L);
        }
        return r(a) + " " + r(b) + " " + r(c) + " " + r(d) + " " + r(e) + " " + r(f) + " " + r(g) + " " + r(h) + " " + m;
    }

    // Ten sums while a long becomes a double with another double waiting
    // beneath it (big + (double) l * 0.25): the x87 stack is full when the
    // conversion needs an entry, and the waiting double must not take the
    // place of the long's words.
    static String wide() {
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, p = 0, q = 0;
        for (int i = 1; i <= N; i++) {
            long l = (long) i * 3000000001L;
            double x = i * 0.0013, y = big + (double) l * 0.25;
            a += x; b += y; c += x * 2; d += y * 0.5;
            e += Math.floor(-y) + Math.ceil(x);
            f += big * (double) (l >> 3) + (double) l;
            g += Math.sqrt(y) + (double) (l ^ i);
            h += x + y * (double) (l & 0xFFFF);
            p += Math.exp(-x) + q * 1e-9;
            q += (double) l - y;
        }
        return r(a) + " " + r(b) + " " + r(c) + " " + r(d) + " " + r(e) + " " + r(f) + " " + r(g) + " " + r(h) + " "
            + r(p) + " " + r(q);
    }

    public static void main(String[] args) {
        for (int k = 0; k < 3; k++) {
            System.out.println("five   " + five());
            System.out.println("seven  " + seven());
            System.out.println("eight  " + eight());
            System.out.println("ten    " + ten());
            System.out.println("floats " + floats());
            System.out.println("longs  " + longs());
            System.out.println("wide   " + wide());
        }
    }
}
