// Several class-hierarchy guards in one method: calls inlined one after the
// other, so that the join of one guard evaluates the arguments of the next
// and ends with its guard; the same chains inside loops; a chain inside a
// try region (whose calls stay calls); a guard whose join ends with a
// compare that chooses between two more guarded calls; callees with one and
// with several returns.  The hot methods are
// compiled while every callee has one implementation; classes loaded later
// override one callee of a chain but not the others, so that a compiled
// method runs the fall-back path of one guard and the fast path (or the
// fall-back path) of the next, with receivers of both kinds mixed.
public class ChaGuardShapes {
    static class Acc {
        int base = 3;
        int add(int x) { return x + base; }
    }

    static class Scale {
        int factor = 2;
        int mul(int x) { return x * factor - 1; }
    }

    static class Clip {
        int lim = 50;
        // Several returns: the join after it has more than two predecessors.
        int clip(int x) {
            if (x > lim)
                return lim;
            if (x < -lim)
                return -lim;
            return x;
        }
    }

    interface Mix {
        int mix(int a, int b);
    }

    static class Xor implements Mix {
        public int mix(int a, int b) { return (a ^ b) + 1; }
    }

    // Loaded late.
    static class AccTwice extends Acc {
        int add(int x) { return x + 2 * base; }
    }

    static class ScaleNeg extends Scale {
        int mul(int x) { return -x * factor; }
    }

    static class ClipWide extends Clip {
        int clip(int x) { return x > 500 ? 500 : x; }
    }

    static class Sum implements Mix {
        public int mix(int a, int b) { return a + b; }
    }

    // Three guards in a row; each join computes the next call's argument.
    static int chain(Acc a, Scale s, Clip c, int x) {
        int r = a.add(x);
        int t = s.mul(r + 7);
        int u = a.add(t * 3 - r);
        return c.clip(u ^ x) + t;
    }

    // The join of the first guard ends with a compare; each side of it
    // evaluates the arguments of another guarded call.
    static int branch(Acc a, Scale s, Clip c, int x) {
        int r = a.add(x);
        if (r > 10)
            return s.mul(r - 4) + x;
        return a.add(r * 5 - x) + c.clip(x);
    }

    // The same chain on an interface and a class, in a loop.
    static int loop(Acc a, Scale s, Mix m, int n) {
        int t = 0;
        for (int i = 0; i < n; i++) {
            int r = s.mul(a.add(i) + t);
            t = m.mix(r, i) + a.add(r & 15);
            t &= 0xFFFF;
        }
        return t;
    }

    // A chain whose second receiver may be null: its arguments are
    // evaluated (and may raise) before the receiver is checked.
    static int guarded(Acc a, Scale s, int[] v, int i) {
        int r = a.add(i);
        try {
            r += s.mul(v[i] + r);
            r += a.add(r / (i - 2));
        } catch (ArithmeticException e) {
            r = -1000 - r;
        }
        return r;
    }

    static String tryGuarded(Acc a, Scale s, int[] v, int i) {
        try {
            return "ok " + guarded(a, s, v, i);
        } catch (NullPointerException e) {
            return "null";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "index";
        }
    }

    static Object make(String name) throws Exception {
        return Class.forName("ChaGuardShapes$" + name).newInstance();
    }

    static long round(Acc[] as, Scale[] ss, Clip[] cs, Mix[] ms, int[] v, int rounds) {
        long sum = 0;
        for (int k = 0; k < rounds; k++) {
            Acc a = as[k % as.length];
            Scale s = ss[(k / 2) % ss.length];
            Clip c = cs[(k / 3) % cs.length];
            Mix m = ms[(k / 5) % ms.length];
            sum += chain(a, s, c, k % 41 - 20);
            sum += loop(a, s, m, k % 7);
            sum += guarded(a, s, v, k % 4);
            sum += branch(a, s, c, k % 37 - 18);
        }
        return sum;
    }

    public static void main(String[] args) throws Exception {
        Acc acc = new Acc();
        Scale scale = new Scale();
        Clip clip = new Clip();
        Mix xor = new Xor();
        int[] v = {5, -3, 8, 11};
        Acc[] as = {acc};
        Scale[] ss = {scale};
        Clip[] cs = {clip};
        Mix[] ms = {xor};
        System.out.println("warm " + round(as, ss, cs, ms, v, 4000));
        for (int x = -30; x <= 30; x += 15)
            System.out.println("chain " + x + " = " + chain(acc, scale, clip, x));
        System.out.println("loop " + loop(acc, scale, xor, 9));
        for (int x = -20; x <= 20; x += 8)
            System.out.println("branch " + x + " = " + branch(acc, scale, clip, x));
        System.out.println("guarded " + tryGuarded(acc, scale, v, 1) + " " + tryGuarded(acc, scale, v, 2) + " "
                           + tryGuarded(acc, null, v, 3) + " " + tryGuarded(acc, null, v, 4) + " "
                           + tryGuarded(acc, scale, v, 5));

        // One callee of each chain overridden at a time.
        Acc twice = (Acc) make("AccTwice");
        System.out.println("acc twice: chain " + chain(twice, scale, clip, 9) + " loop " + loop(twice, scale, xor, 6)
                           + " guarded " + tryGuarded(twice, scale, v, 1) + " " + tryGuarded(twice, null, v, 0));
        System.out.println("acc twice: branch " + branch(twice, scale, clip, 9) + " " + branch(twice, scale, clip, 2)
                           + " " + branch(twice, scale, clip, -40) + " " + branch(acc, scale, clip, 9));
        System.out.println("acc plain: chain " + chain(acc, scale, clip, 9) + " loop " + loop(acc, scale, xor, 6));
        Scale neg = (Scale) make("ScaleNeg");
        System.out.println("scale neg: chain " + chain(acc, neg, clip, 9) + " " + chain(twice, neg, clip, 9)
                           + " loop " + loop(acc, neg, xor, 6) + " guarded " + tryGuarded(twice, neg, v, 3));
        System.out.println("scale neg: branch " + branch(acc, neg, clip, 12) + " " + branch(twice, neg, clip, 12)
                           + " " + branch(acc, neg, clip, -12));
        Clip wide = (Clip) make("ClipWide");
        System.out.println("clip wide: " + chain(acc, scale, wide, 30) + " " + chain(twice, neg, wide, -30) + " "
                           + chain(acc, scale, clip, 30));
        System.out.println("clip wide: branch " + branch(acc, scale, wide, -300) + " " + branch(twice, neg, wide, -300)
                           + " " + branch(acc, scale, clip, -300));
        Mix sum = (Mix) make("Sum");
        System.out.println("mix sum: " + loop(acc, scale, sum, 8) + " " + loop(twice, neg, sum, 8) + " "
                           + loop(acc, scale, xor, 8));

        Acc[] as2 = {acc, twice};
        Scale[] ss2 = {scale, neg, scale};
        Clip[] cs2 = {clip, wide};
        Mix[] ms2 = {xor, sum};
        System.out.println("mixed " + round(as2, ss2, cs2, ms2, v, 1500));
        System.out.println("null after: " + tryGuarded(twice, null, v, 1) + " " + tryGuarded(acc, null, v, 9));
    }
}
