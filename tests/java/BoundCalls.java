// Virtual calls whose single target the class hierarchy shows, but whose
// body is not inlined: trivial accessors (expanded in place of the call)
// and a callee too large to inline, bound directly behind a class-hierarchy
// guard.  A null receiver raises at the call's line; an override loaded
// after the compile sends the calls back to the dispatch.
public class BoundCalls {
    static class Cell {
        int w;
        long big;
        String name = "cell";
        int getW() { return w; }
        void setW(int x) { w = x; }
        long getBig() { return big; }
        int two() { return 2; }
        String getName() { return name; }
        synchronized int lockedW() { return w; }
        int large(int x) {
            int s = 0;
            for (int i = 0; i < 3; i++) {
                s += x * i + w;
                s ^= s << 3;
                s += (s >>> 5) + i * 7;
                s -= x / (i + 1);
                s += name.length() * i;
                s += (int) (big >> i);
                s ^= s >>> 11;
                s += x % 13;
                s ^= 0x5bd1e995 * i;
                s += (s << 2) - (x >>> 1);
                s += i == 1 ? x : -x;
                s ^= s >>> 7;
                s += (w ^ x) & 0xff;
                s -= (s >> 9) + i;
                s += name.hashCode() & 3;
                s ^= (int) big;
                s += x * 31 + i * 17;
                s ^= s << 5;
                s += s >>> 13;
                s -= w * (i + 2);
                s ^= x << i;
                s += (s & 0xf0f0) >> 4;
                s ^= (s | 0x1234) << 1;
                s += (x - w) * 3;
                s -= (s >>> 3) ^ i;
                s += (int) (big * 7) + i;
                s ^= (s << 7) + (x >> 2);
                s += (s & 0xffff) * 3 - i;
            }
            return s;
        }
    }

    static class Wide extends Cell {
        int getW() { return w * 2; }
        String getName() { return "wide"; }
    }

    // Loaded late: overrides the large callee that is bound directly.
    static class Huge extends Cell {
        int large(int x) {
            if (x < 0)
                throw new IllegalStateException("huge " + x);
            return -x;
        }
    }

    static int callLarge(Cell c, int x) {
        return c.large(x) + 1;
    }

    // A raise inside the directly called body, a null receiver, and the
    // override's raise after the guard was patched: caught here, with the
    // frames of the trace.
    static String tryLarge(Cell c, int x) {
        try {
            return "ok " + callLarge(c, x);
        } catch (RuntimeException e) {
            StackTraceElement[] st = e.getStackTrace();
            return e.getClass().getName() + " in " + st[0].getMethodName() + " from " + st[1].getMethodName();
        }
    }

    static long run(Cell c, int n) {
        long sum = 0;
        for (int i = 0; i < n; i++) {
            c.setW(i);
            sum += c.getW() + c.two() + c.getBig() + c.getName().length() + c.lockedW();
            if ((i & 63) == 0)
                sum += c.large(i);
        }
        return sum;
    }

    static int nullLine(Cell c) {
        int a = 1;
        return a + c.getW();
    }

    public static void main(String[] args) throws Exception {
        Cell c = new Cell();
        c.big = 5;
        for (int round = 0; round < 4; round++)
            System.out.println("cell " + round + " " + run(c, 3000));
        try {
            System.out.println(nullLine(null));
        } catch (NullPointerException e) {
            StackTraceElement t = e.getStackTrace()[0];
            System.out.println("null receiver " + t.getMethodName() + ":" + t.getLineNumber());
        }
        for (int i = 0; i < 3000; i++)
            nullLine(c);
        try {
            System.out.println(nullLine(null));
        } catch (NullPointerException e) {
            StackTraceElement t = e.getStackTrace()[0];
            System.out.println("null receiver " + t.getMethodName() + ":" + t.getLineNumber());
        }
        Cell unnamed = new Cell();
        unnamed.name = null;
        long large = 0;
        for (int i = 0; i < 3000; i++)
            large += callLarge(c, i);
        System.out.println("large " + large + " " + tryLarge(unnamed, 5) + "; " + tryLarge(null, 5));
        // Wide is loaded only now: the guards in run and nullLine lead to the
        // dispatch from here on.
        Cell w = new Wide();
        w.big = 7;
        System.out.println("wide " + run(w, 3000) + " " + nullLine(w));
        System.out.println("cell " + run(c, 3000) + " " + nullLine(c));
        Cell huge = (Cell) Class.forName("BoundCalls$Huge").newInstance();
        System.out.println("huge " + tryLarge(huge, 4) + "; " + tryLarge(huge, -4) + "; cell " + tryLarge(c, 4));
    }
}
