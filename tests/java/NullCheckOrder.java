// A load whose null check comes first in a loop body must not run ahead of
// the stores before that check: the exception is raised where the program
// reads the field, with the earlier writes done.
public class NullCheckOrder {
    int v, w;
    int[] arr = new int[4];
    static int sv;

    // do-while: the body is entered from the method's entry without a test.
    static int copied(NullCheckOrder q, int n) {
        int r = 0, i = 0;
        do {
            sv = i;
            r += q.v + q.v + q.v;
            i++;
        } while (i < n);
        return r;
    }

    // Two fields: the first read checks q, the second relies on it.
    static int twoFields(NullCheckOrder q, int n) {
        int r = 0, i = 0;
        do {
            sv = i + 100;
            r += q.v + q.w + q.w;
            i++;
        } while (i < n);
        return r;
    }

    // An array element read after its bound check.
    static int element(NullCheckOrder q, int k, int n) {
        int r = 0, i = 0;
        int[] a = q.arr;
        do {
            sv = i + 200;
            r += a[k] + a[k];
            i++;
        } while (i < n);
        return r;
    }

    static void p(String s) { System.out.println(s); }

    public static void main(String[] args) {
        NullCheckOrder a = new NullCheckOrder();
        a.v = 3; a.w = 4;
        long h = 0;
        for (int k = 0; k < 3000; k++)
            h += copied(a, 2) + twoFields(a, 2) + element(a, k & 3, 2);
        p("ok " + h);
        sv = -1;
        try { copied(null, 3); p("copied no exception"); }
        catch (NullPointerException e) { p("copied threw, sv=" + sv); }
        sv = -1;
        try { twoFields(null, 3); p("twoFields no exception"); }
        catch (NullPointerException e) { p("twoFields threw, sv=" + sv); }
        sv = -1;
        try { element(a, 4, 3); p("element no exception"); }
        catch (ArrayIndexOutOfBoundsException e) { p("element threw, sv=" + sv); }
    }
}
