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

    // Recursive calls on the method's own `this` (specialisation by this):
    // a tail call, an accumulating call, and one whose receiver went through
    // another local.
    int down(int n) { return n <= 0 ? 0 : down(n - 1); }

    int fold(int n) { return n <= 0 ? 0 : n + fold(n - 1); }

    int viaCopy(int n) {
        DfVersion self = this;
        return n <= 0 ? 0 : self.viaCopy(n - 1);
    }
}
