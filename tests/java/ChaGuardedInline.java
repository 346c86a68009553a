// Virtual and interface calls inlined behind class-hierarchy guards.  Each
// hot caller is compiled while its callee has one implementation; classes
// loaded afterwards override it (a subclass, a deeper subclass, a second
// implementor of the interface) and reach the same compiled sites, which
// must then take the new methods.  Also: null receivers (the arguments are
// evaluated before the receiver is checked), a subclass that inherits the
// method without overriding it, an abstract method, an interface without a
// default method.
public class ChaGuardedInline {
    static class Counter {
        int base;
        int step(int x) {
            int r = base;
            for (int k = 0; k < 3; k++)
                r += x * k;
            return r;
        }
    }

    // Loaded late: overrides step.
    static class Doubler extends Counter {
        int step(int x) { return 2 * x + base; }
    }

    // Loaded late: inherits step unchanged; must not disturb the sites.
    static class Plain extends Counter {
        int extra() { return 7; }
    }

    static class Level1 {
        int depth(int x) {
            int r = x;
            if (r > 5)
                r -= 5;
            return r + 1;
        }
    }
    static class Level2 extends Level1 { }
    static class Level3 extends Level2 { }
    // Loaded late, three levels down.
    static class Level4 extends Level3 {
        int depth(int x) { return x * 100; }
    }

    interface Shape {
        int area(int scale);
    }

    static class Square implements Shape {
        int side = 3;
        public int area(int scale) {
            int a = side * side;
            return a * scale + (scale > 2 ? 1 : 0);
        }
    }

    // Loaded late: second implementor.
    static class Circle implements Shape {
        public int area(int scale) { return 314 * scale; }
    }

    static abstract class Op {
        abstract int apply(int x);
    }

    static class Neg extends Op {
        int apply(int x) {
            int r = -x;
            return r - 1;
        }
    }

    static int runSteps(Counter c, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += c.step(i);
        return t;
    }

    static int runDepth(Level1 l, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += l.depth(i);
        return t;
    }

    static int runArea(Shape s, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += s.area(i);
        return t;
    }

    static int runOp(Op o, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += o.apply(i);
        return t;
    }

    // o.step(a[i]): with o null and i out of range the index fails first.
    static int indexed(Counter o, int[] a, int i) {
        int t = 0;
        for (int k = 0; k < a.length; k++)
            t += (k ^ i) * 3 + (a[k] >> 1) - (k & 1);
        return (t & 1) + o.step(a[i]);
    }

    static String tryIndexed(Counter o, int[] a, int i) {
        try {
            return "ok " + indexed(o, a, i);
        } catch (ArrayIndexOutOfBoundsException e) {
            return "index";
        } catch (NullPointerException e) {
            return "null";
        }
    }

    static String tryArea(Shape s, int n) {
        try {
            return "ok " + runArea(s, n);
        } catch (NullPointerException e) {
            return "null";
        }
    }

    static Object make(String name) throws Exception {
        return Class.forName("ChaGuardedInline$" + name).newInstance();
    }

    public static void main(String[] args) throws Exception {
        Counter c = new Counter();
        c.base = 1;
        Level1 l1 = new Level3();
        Shape sq = new Square();
        Op neg = new Neg();
        int[] a = {4, 5, 6};
        long warm = 0;
        for (int round = 0; round < 3000; round++) {
            warm += runSteps(c, 4) + runDepth(l1, 8) + runArea(sq, 5) + runOp(neg, 3);
            warm += indexed(c, a, round % 3);
        }
        System.out.println("warm " + warm);
        System.out.println("null receiver, bad index: " + tryIndexed(null, a, 3));
        System.out.println("null receiver, good index: " + tryIndexed(null, a, 1));
        System.out.println("null shape: " + tryArea(null, 2));

        // A subclass that only inherits step: the same answers.
        Counter plain = (Counter) make("Plain");
        plain.base = 1;
        System.out.println("plain " + runSteps(plain, 4) + " counter " + runSteps(c, 4));

        // Overriders loaded now, called through the compiled sites.
        Counter doubler = (Counter) make("Doubler");
        doubler.base = 1;
        System.out.println("doubler " + runSteps(doubler, 4) + " counter " + runSteps(c, 4));
        System.out.println("doubler indexed " + tryIndexed(doubler, a, 2));
        Level1 l4 = (Level1) make("Level4");
        System.out.println("level4 " + runDepth(l4, 8) + " level3 " + runDepth(l1, 8));
        Shape circle = (Shape) make("Circle");
        System.out.println("circle " + runArea(circle, 5) + " square " + runArea(sq, 5));

        Counter[] counters = {c, doubler, plain};
        Level1[] levels = {l1, l4, new Level2()};
        Shape[] shapes = {sq, circle};
        long mixed = 0;
        for (int round = 0; round < 600; round++) {
            mixed += runSteps(counters[round % 3], 3);
            mixed += runDepth(levels[round % 3], 7);
            mixed += runArea(shapes[round & 1], 4);
        }
        System.out.println("mixed " + mixed);
        System.out.println("null shape after: " + tryArea(null, 2));
    }
}
