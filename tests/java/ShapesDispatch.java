import java.util.ArrayList;

// Dispatch at call sites that see three or more receivers: an abstract class
// hierarchy, interfaces implemented by unrelated classes, inner classes that
// read and write their outer instance, anonymous classes capturing locals,
// static nested classes, and an override that appears only later.
public class ShapesDispatch {
    interface Shape { double area(); int sides(); }
    interface Named { String name(); }

    static abstract class Base implements Shape, Named {
        static int made;
        final int id;
        Base() { id = made++; }
        public String name() { return getClass().getName().substring(getClass().getName().indexOf('$') + 1) + id; }
        int weight() { return sides() * 10 + id % 3; }
    }

    static class Square extends Base {
        final double s;
        Square(double s) { this.s = s; }
        public double area() { return s * s; }
        public int sides() { return 4; }
    }

    static class Rect extends Square {
        final double t;
        Rect(double s, double t) { super(s); this.t = t; }
        public double area() { return s * t; }
        int weight() { return super.weight() + 1; }
    }

    static class Tri extends Base {
        final double b, hgt;
        Tri(double b, double hgt) { this.b = b; this.hgt = hgt; }
        public double area() { return 0.5 * b * hgt; }
        public int sides() { return 3; }
    }

    static class Circle extends Base {
        final double r;
        Circle(double r) { this.r = r; }
        public double area() { return 3.0 * r * r; }
        public int sides() { return 0; }
        public String name() { return "circle" + id; }
    }

    // Inner (non-static) classes: a counter that updates its outer instance.
    int total;
    long sideSum;

    class Tally {
        int seen;
        void see(Shape s) {
            seen++;
            total += s.sides();
            sideSum += (long) s.sides() * seen;
        }
    }

    class Deep {
        class Deeper {
            int twice() { return total * 2 + Deep.this.bump(); }
        }
        int bumps;
        int bump() { return ++bumps; }
    }

    static Shape anon(final int k, final double scale) {
        if (k % 2 == 0) {
            return new Shape() {
                public double area() { return scale * k; }
                public int sides() { return k; }
            };
        }
        return new Shape() {
            int calls;
            public double area() { calls++; return scale + calls; }
            public int sides() { return -k; }
        };
    }

    static long hashOf(double d) { return Double.doubleToLongBits(d); }

    public static void main(String[] args) {
        ArrayList<Shape> shapes = new ArrayList<Shape>();
        for (int i = 0; i < 40; i++) {
            switch (i % 5) {
                case 0: shapes.add(new Square(i + 0.5)); break;
                case 1: shapes.add(new Rect(i, 0.25 * i)); break;
                case 2: shapes.add(new Tri(i, 3)); break;
                case 3: shapes.add(new Circle(i * 0.125)); break;
                default: shapes.add(anon(i, 1.5)); break;
            }
        }
        ShapesDispatch outer = new ShapesDispatch();
        ShapesDispatch.Tally tally = outer.new Tally();
        double area = 0;
        long h = 0;
        int weights = 0;
        for (int rep = 0; rep < 600; rep++) {
            for (int i = 0; i < shapes.size(); i++) {
                Shape s = shapes.get(i);
                area += s.area();
                tally.see(s);
                if (s instanceof Base) {
                    Base b = (Base) s;
                    weights += b.weight();
                    if (rep == 0) h = h * 31 + b.name().hashCode();
                }
                if (s instanceof Named && rep == 599 && i < 10) System.out.print(((Named) s).name() + " ");
            }
        }
        System.out.println();
        System.out.println("area " + Long.toHexString(hashOf(area)) + " weights " + weights + " names " + h);
        System.out.println("tally " + tally.seen + " total " + outer.total + " sideSum " + outer.sideSum);
        ShapesDispatch.Deep deep = outer.new Deep();
        ShapesDispatch.Deep.Deeper deeper = deep.new Deeper();
        long t = 0;
        for (int i = 0; i < 5000; i++) t += deeper.twice();
        System.out.println("deeper " + t + " bumps " + deep.bumps);

        // A Comparable used through an interface site with mixed receivers.
        Named[] named = new Named[shapes.size()];
        int k = 0;
        for (int i = 0; i < shapes.size(); i++) if (shapes.get(i) instanceof Named) named[k++] = (Named) shapes.get(i);
        int longest = 0;
        for (int rep = 0; rep < 500; rep++)
            for (int i = 0; i < k; i++) longest = Math.max(longest, named[i].name().length() + rep % 3);
        System.out.println("named " + k + " longest " + longest);
        // A class loaded late that overrides a method the loop already called.
        Object late = null;
        try {
            late = Class.forName("ShapesDispatch$Late").newInstance();
        } catch (Exception e) {
            System.out.println("late " + e);
        }
        shapes.add((Shape) late);
        double a2 = 0;
        for (int i = 0; i < shapes.size(); i++) a2 += shapes.get(i).area() + ((Base) (shapes.get(i) instanceof Base ? shapes.get(i) : shapes.get(0))).weight();
        System.out.println("late " + Long.toHexString(hashOf(a2)) + " " + ((Base) late).name());
    }

    static class Late extends Square {
        Late() { super(2); }
        public double area() { return -1; }
        int weight() { return 1000; }
    }
}
