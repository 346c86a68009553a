// Self-compares of float and double values whose only copy is on the x87
// stack: a call's result, an inlined helper's parameter, a value met after
// a class's initialization ran in between.  Every relation of v with itself
// is asked as a value (fcmpl/fcmpg and their boolean forms) and as a
// branch, strictfp and not, over NaN, signed zeros, infinities, extremes,
// subnormals and normal values.  Only NaN is unequal to itself.
public class X87SelfCompare {
    float f;
    double d;

    float getF() { if (f > 1e30f && f < 2e30f) { System.out.println("never"); } return f; }
    double getD() { if (d > 1e300 && d < 2e300) { System.out.println("never"); } return d; }

    static boolean nan(float v) { return v != v; }
    static boolean dnan(double v) { return v != v; }
    static boolean lt(float v) { return v < v; }
    static boolean gt(double v) { return v > v; }
    static boolean le(float v) { return v <= v; }
    static boolean ge(double v) { return v >= v; }
    static boolean eq(float v) { return v == v; }
    static boolean deq(double v) { return v == v; }

    // fcmpl and fcmpg as values: -1, 0 or +1 (NaN: -1 under fcmpl, +1 under
    // fcmpg), from the relation javac turns into each.
    static int cmplF(float v) { return v < v ? -1 : (v == v ? 0 : 1); }
    static int cmpgF(float v) { return v > v ? 1 : (v == v ? 0 : -1); }
    static int cmplD(double v) { return v < v ? -1 : (v == v ? 0 : 1); }
    static int cmpgD(double v) { return v > v ? 1 : (v == v ? 0 : -1); }

    // Each class's initialization runs at the first call, between the
    // caller's load of the value and the compare inlined from it.
    static class InitF { static int runs; static { runs++; } static boolean isNaN(float v) { return v != v; } }
    static class InitD { static int runs; static { runs++; } static boolean isNaN(double v) { return v != v; } }
    static class InitCmp { static int runs; static { runs++; } static int cmp(float v) { return v < v ? -1 : (v > v ? 1 : 0); } }
    static class InitDCmp { static int runs; static { runs++; } static int cmp(double v) { return v > v ? 1 : (v < v ? -1 : 0); } }

    static strictfp class Strict {
        static boolean nan(float v) { return v != v; }
        static boolean dnan(double v) { return v != v; }
        static int cmpl(double v) { return v < v ? -1 : (v == v ? 0 : 1); }
        static String calls(X87SelfCompare t) {
            return (nan(t.getF()) ? "N" : "n") + (dnan(t.getD()) ? "N" : "n") + (Float.isNaN(t.getF()) ? "N" : "n")
                 + (Double.isNaN(t.getD()) ? "N" : "n") + cmpl(t.getD()) + (t.getD() * 1.0 != t.getD() ? "N" : "n");
        }
    }

    String calls() {
        return (nan(getF()) ? "N" : "n") + (dnan(getD()) ? "N" : "n") + (Float.isNaN(getF()) ? "N" : "n")
             + (Double.isNaN(getD()) ? "N" : "n");
    }

    String relations() {
        float x = getF();
        double y = getD();
        return (lt(x) ? "T" : "F") + (gt(y) ? "T" : "F") + (le(x) ? "T" : "F") + (ge(y) ? "T" : "F")
             + (eq(getF()) ? "T" : "F") + (deq(getD()) ? "T" : "F") + " " + cmplF(getF()) + cmpgF(getF())
             + cmplD(getD()) + cmpgD(getD());
    }

    String branches() {
        int n = 0;
        float x = getF() + 0f;
        double y = getD() * 1.0;
        if (x != x) n += 1;
        if (x < x) n += 2;
        if (!(x >= x)) n += 4;
        if (y != y) n += 8;
        if (y > y) n += 16;
        if (!(y <= y)) n += 32;
        if (getF() == getF()) n += 64;
        return Integer.toString(n);
    }

    String afterInit() {
        return (InitF.isNaN(getF()) ? "N" : "n") + (InitD.isNaN(getD()) ? "N" : "n") + InitCmp.cmp(getF())
             + InitDCmp.cmp(getD());
    }

    public static void main(String[] args) {
        float[] fs = {1.5f, 0f, -0f, -3f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY,
                      Float.MAX_VALUE, Float.MIN_VALUE, -Float.MIN_NORMAL, 0.1f};
        X87SelfCompare t = new X87SelfCompare();
        // The first call of afterInit runs the nested classes' initializers
        // (compiled at once at threshold 0); the loop then warms everything.
        t.f = 2f;
        t.d = 2.0;
        System.out.println("first " + t.afterInit() + " " + InitF.runs + InitD.runs + InitCmp.runs + InitDCmp.runs);
        for (int i = 0; i < 3000; i++) {
            t.f = i;
            t.d = -i;
            t.calls();
            t.relations();
            t.branches();
            t.afterInit();
            Strict.calls(t);
        }
        for (int i = 0; i < fs.length; i++) {
            t.f = fs[i];
            t.d = fs[i] == 0.1f ? 0.1 : fs[i] * 2.0;
            if (fs[i] == Float.MIN_VALUE)
                t.d = Double.MIN_VALUE;
            System.out.println(Integer.toHexString(Float.floatToRawIntBits(fs[i])) + " "
                               + Long.toHexString(Double.doubleToRawLongBits(t.d)) + ": " + t.calls() + " " + t.relations()
                               + " " + t.branches() + " " + t.afterInit() + " " + Strict.calls(t));
        }
    }
}
