// Long loops that call methods on their own `this`, first entered from the
// interpreter in the middle of their first, long run.  The compile made for
// that hand-over keeps a body for receivers of exactly the class (the calls
// on `this` inlined without guards) and a general one for every other
// receiver; the running frame must go on in the general one, and later
// calls with receivers of the class, of a subclass that overrides a callee
// (loaded before, or by name afterwards) and of one that inherits everything
// must each see their own methods.  Also: exceptions raised in a callee
// while the loop runs in compiled code, a nest handed over in its inner
// loop, a double accumulator, and a first long run whose receiver is of a
// subclass (the compile keeps one body).
public class XferSpecialize {
    int base;
    int[] data = new int[16];

    XferSpecialize(int base) {
        this.base = base;
        for (int i = 0; i < data.length; i++)
            data[i] = i * 5 - 11;
    }

    int step(int i) {
        return data[i & 15] + base;
    }

    int weight() {
        return base * 2 + 1;
    }

    double ratio(int i) {
        return (i & 7) * 0.25 + base;
    }

    int check(int i, int bad) {
        if (i == bad)
            throw new IllegalStateException("bad " + i + " of " + base);
        return step(i) - i;
    }

    int cell(int r, int c) {
        return data[(r + c) & 15] * r - c + base;
    }

    // The long loop: int and long work on the callees' results.
    long spin(int n) {
        long t = 0;
        int w = weight();
        for (int i = 0; i < n; i++) {
            t += step(i) * w + weight();
            if ((i & 1023) == 0)
                t %= 1000000007L;
        }
        return t;
    }

    // A callee raises at index `bad`, in the loop's compiled code.
    int probe(int n, int bad) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += check(i, bad);
        return t;
    }

    // A nest; the hand-over comes in the inner loop.
    long grid(int rows, int cols) {
        long t = 0;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                t += cell(r, c) ^ (t >>> 7);
        return t;
    }

    // A double accumulator kept from one call to the next.
    double smooth(int n) {
        double acc = 0.5;
        for (int i = 0; i < n; i++)
            acc = acc * 0.75 + ratio(i);
        return acc;
    }

    // Its first long run has a receiver of a subclass.
    long other(int n) {
        long t = 0;
        for (int i = 0; i < n; i++)
            t += step(i) + weight();
        return t;
    }

    static class Plain extends XferSpecialize {
        Plain() { super(2); }
    }

    static class Over extends XferSpecialize {
        Over() { super(3); }

        int step(int i) { return i * 7 + base; }
    }

    static class Late extends XferSpecialize {
        public Late() { super(5); }

        int weight() { return -base; }

        double ratio(int i) { return -i * 0.5; }

        int check(int i, int bad) {
            if (i == bad)
                throw new ArithmeticException("late " + i);
            return i;
        }

        int cell(int r, int c) { return r * 100 + c; }
    }

    static String trace(Throwable t) {
        StringBuilder sb = new StringBuilder(t.getClass().getName() + ": " + t.getMessage());
        StackTraceElement[] st = t.getStackTrace();
        for (int i = 0; i < st.length; i++) {
            if (!st[i].getClassName().startsWith("XferSpecialize"))
                continue;
            sb.append(i == 0 ? " at " : " <- ").append(st[i].getMethodName());
        }
        return sb.toString();
    }

    static void tryProbe(String name, XferSpecialize s, int n, int bad) {
        try {
            System.out.println(name + " probe " + s.probe(n, bad));
        } catch (RuntimeException e) {
            System.out.println(name + " " + trace(e));
        }
    }

    static void report(String name, XferSpecialize s) {
        System.out.println(name + " spin " + s.spin(300) + " grid " + s.grid(7, 9) + " smooth " + s.smooth(40)
                           + " other " + s.other(50));
        tryProbe(name, s, 60, 41);
        tryProbe(name, s, 60, -1);
    }

    public static void main(String[] args) throws Exception {
        XferSpecialize a = new XferSpecialize(1);
        XferSpecialize plain = new Plain();
        XferSpecialize over = new Over();

        // First runs, long enough to be handed over in the middle.
        System.out.println("spin " + a.spin(40000));
        tryProbe("first", a, 30000, 29000);
        System.out.println("grid " + a.grid(150, 200));
        System.out.println("smooth " + a.smooth(30000));
        System.out.println("other " + over.other(30000));

        // Then every kind of receiver through the compiled method.
        report("base", a);
        report("plain", plain);
        report("over", over);
        XferSpecialize late = (XferSpecialize) Class.forName("XferSpecialize$Late").newInstance();
        report("late", late);
        report("base again", a);

        XferSpecialize[] all = {a, over, late, plain};
        long t = 0;
        double d = 0;
        for (int i = 0; i < 400; i++) {
            XferSpecialize s = all[i % all.length];
            t += s.spin(i & 31) + s.probe(i & 15, -1) + s.grid(i & 3, 5) + s.other(i & 7);
            d += s.smooth(i & 7);
        }
        System.out.println("mixed " + t + " " + d);
        tryProbe("late long", late, 30000, 25000);
    }
}
