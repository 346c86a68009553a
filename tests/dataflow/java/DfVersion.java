// Calls on a method's own `this`, for the method-versioning decisions of the
// inlining analysis (tests/inline/mi_argload_test.cpp).
public class DfVersion {
    // Small and straight: the budgets of a caller that is not
    // frame-traversal safe (three times its own size) still take it.
    int m(int x) { return x * 3 + 1; }

    int loop(int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += m(i);
        return t;
    }

    int once(int x) { return m(x) + 1; }

    int copied(int x) {
        DfVersion self = this;
        return self.m(x);
    }

    int other(DfVersion o, int x) { return o.m(x); }
}
