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

    public static void main(String[] args) {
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
        // Wide is loaded only now: the guards in run and nullLine lead to the
        // dispatch from here on.
        Cell w = new Wide();
        w.big = 7;
        System.out.println("wide " + run(w, 3000) + " " + nullLine(w));
        System.out.println("cell " + run(c, 3000) + " " + nullLine(c));
    }
}
