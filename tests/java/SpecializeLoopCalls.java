// Methods that call other methods on their own `this` in a loop: receivers
// of exactly the method's class run a body where those calls are inlined
// without guards; every other receiver runs the general body, which must call
// whatever the receiver's class overrides.  Over overrides a callee and is
// loaded before the methods compile; Late overrides a callee and OwnRun the
// method itself, both loaded by name once the methods have compiled; Plain
// inherits everything.  Also: an exception raised inside an inlined callee
// (the same stack trace as the interpreter's), a method with a handler, a
// call on a copy of `this`, and the calls made from a subclass's super call.
public class SpecializeLoopCalls {
    int base;
    int[] data = new int[16];

    SpecializeLoopCalls(int base) {
        this.base = base;
        for (int i = 0; i < data.length; i++)
            data[i] = i * 3 - 7;
    }

    int step(int i) {
        return data[i & 15] + base;
    }

    int weight() {
        return base * 2 + 1;
    }

    long scale(long x) {
        return x * 3 - base;
    }

    // Two callees in the loop.
    int run(int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += step(i) * weight();
        return t;
    }

    // A long callee and one outside the loop.
    long mix(int n) {
        long acc = weight();
        for (int i = 0; i < n; i++)
            acc = scale(acc) % 1000003L + step(i);
        return acc;
    }

    // The callee raises at a chosen index: the frames in the trace are those
    // of the calls, whatever was inlined.
    int probe(int n, int bad) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += check(i, bad);
        return t;
    }

    int check(int i, int bad) {
        if (i == bad)
            throw new IllegalArgumentException("bad " + i);
        return step(i) - i;
    }

    // A handler: the method keeps one body.
    int guarded(int n) {
        int t = 0;
        try {
            for (int i = 0; i < n; i++)
                t += step(i) / (base - 4);
        } catch (ArithmeticException e) {
            t = -1;
        }
        return t;
    }

    // The receiver is a copy of this.
    int copied(int n) {
        SpecializeLoopCalls self = this;
        int t = 0;
        for (int i = 0; i < n; i++)
            t += self.step(i);
        return t;
    }

    static class Plain extends SpecializeLoopCalls {
        Plain() { super(2); }
    }

    static class Over extends SpecializeLoopCalls {
        Over() { super(3); }

        int step(int i) { return i * 100 + base; }
    }

    static class Late extends SpecializeLoopCalls {
        public Late() { super(5); }

        int weight() { return -base; }

        long scale(long x) { return x + 11; }
    }

    static class OwnRun extends SpecializeLoopCalls {
        public OwnRun() { super(6); }

        int run(int n) { return super.run(n) + 1000000; }

        int step(int i) { return 1; }
    }

    static String trace(Throwable t) {
        StringBuilder sb = new StringBuilder(t.getClass().getName() + ": " + t.getMessage());
        StackTraceElement[] st = t.getStackTrace();
        for (int i = 0; i < st.length; i++) {
            if (!st[i].getClassName().startsWith("SpecializeLoopCalls"))
                continue;
            sb.append(i == 0 ? " at " : " <- ").append(st[i].getMethodName());
        }
        return sb.toString();
    }

    static void report(String name, SpecializeLoopCalls s) {
        System.out.println(name + " run " + s.run(20) + " mix " + s.mix(12) + " probe " + s.probe(9, -1) + " guarded "
                           + s.guarded(5) + " copied " + s.copied(7));
        try {
            s.probe(9, 4);
        } catch (IllegalArgumentException e) {
            System.out.println(name + " " + trace(e));
        }
    }

    public static void main(String[] args) throws Exception {
        SpecializeLoopCalls a = new SpecializeLoopCalls(1);
        SpecializeLoopCalls four = new SpecializeLoopCalls(4);
        SpecializeLoopCalls plain = new Plain();
        SpecializeLoopCalls over = new Over();
        long warm = 0;
        for (int i = 0; i < 2000; i++)
            warm += a.run(i & 15) + a.mix(i & 7) + a.probe(i & 7, -1) + a.guarded(i & 3) + a.copied(i & 7)
                    + (i % 50 == 0 ? plain.run(3) + over.run(3) + four.guarded(2) : 0);
        System.out.println("warm " + warm);
        report("base", a);
        report("four", four);
        report("plain", plain);
        report("over", over);

        SpecializeLoopCalls late = (SpecializeLoopCalls) Class.forName("SpecializeLoopCalls$Late").newInstance();
        SpecializeLoopCalls own = (SpecializeLoopCalls) Class.forName("SpecializeLoopCalls$OwnRun").newInstance();
        report("late", late);
        report("own", own);
        report("base again", a);

        SpecializeLoopCalls[] all = {a, late, plain, over, own, four};
        long t = 0;
        for (int i = 0; i < 600; i++) {
            SpecializeLoopCalls s = all[i % all.length];
            t += s.run(i & 7) + s.mix(i & 3) + s.probe(i & 3, -1);
        }
        System.out.println("mixed " + t);
    }
}
