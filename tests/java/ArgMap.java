// Arguments of inlined calls: a caller local or a constant that the callee
// never writes is read in place; a parameter the callee writes, a field, an
// array element or a computed value gets a local of its own.  Each caller
// runs often enough to be compiled with its callees inlined.
public class ArgMap {
    int field = 7;
    static long seed = 3;

    static int add(int a, int b) { return a + b; }
    static int sub(int a, int b) { return a - b; }
    static int bump(int a, int b) { a += b; return a * 2; }           // writes its parameter
    static long mix(long x, int s, double d) { return (x << s) + (long) d; }
    static int twice(int v) { return add(v, v); }                     // nested: v maps through
    static int pick(int[] a, int i) { return a[i] + i; }
    static int len(String s) { return s == null ? -1 : s.length(); }
    int plus(int v) { return field + v; }
    static int sum3(int a, int b, int c) { int t = a; t += b; t += c; return t; }

    static int locals(int n) {
        int r = 0;
        for (int i = 0; i < n; i++)
            r += add(i, n) + twice(i);
        return r;
    }

    static int constants(int n) {
        int r = 0;
        for (int i = 0; i < n; i++)
            r += add(i, 5) + add(-1, i) + sum3(1000, i, -70000) + len(null);
        return r;
    }

    static int writes(int n) {
        int r = 0;
        for (int i = 0; i < n; i++) {
            r += bump(i, 3);
            r += bump(i, i);
            r += i;                       // i unchanged by the callee
        }
        return r;
    }

    int fields(int n) {
        int r = 0;
        int[] a = {4, 5, 6};
        for (int i = 0; i < n; i++) {
            r += add(field, a[i % 3]) + pick(a, i % 3) + plus(i) + this.plus(field);
            field++;
        }
        return r;
    }

    static long wide(int n) {
        long r = 0, x = seed;
        double d = 2.75;
        for (int i = 0; i < n; i++)
            r += mix(x, i & 7, d) + mix(-1L, 3, -0.5) + mix(Long.MIN_VALUE, 1, 1e300);
        return r;
    }

    static int stores(int n) {
        int r = 0, v = 1;
        for (int i = 0; i < n; i++) {
            r += add(v, v = i) + sub(v++, v);   // the local changes between the loads and the call
        }
        return r + v;
    }

    static int receivers(ArgMap m, int n) {
        int r = 0;
        for (int i = 0; i < n; i++) {
            r += m.plus(i);
            ArgMap z = (i == n - 1) ? null : m;
            try {
                r += z.plus(1);
            } catch (NullPointerException e) {
                r -= 100;
            }
        }
        return r;
    }

    public static void main(String[] args) {
        ArgMap m = new ArgMap();
        for (int k = 0; k < 3; k++) {
            System.out.println(locals(300));
            System.out.println(constants(300));
            System.out.println(writes(300));
            System.out.println(m.fields(300));
            System.out.println(wide(300));
            System.out.println(stores(300));
            System.out.println(receivers(m, 300));
            System.out.println(add(Integer.MAX_VALUE, 1) + " " + add(Integer.MIN_VALUE, -1) + " " + bump(0, -1));
        }
    }
}
