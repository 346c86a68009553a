// Static initialisers that depend on each other's order, and an interface
// call site that sees one, then two, then four implementations over time.
public class InitOrderShapes {
    static StringBuffer order = new StringBuffer();

    static class Base {
        static final int BASE_CONST = 7;
        static int baseCounter = init("Base.counter", 100);
        static int[] table;
        static {
            table = new int[baseCounter / 10];
            for (int i = 0; i < table.length; i++) table[i] = i * BASE_CONST;
            order.append("Base.static ");
        }
        static int init(String what, int v) { order.append(what).append(' '); return v; }
    }

    static class Derived extends Base {
        static int derivedValue = baseCounter + table[3];
        static { order.append("Derived.static "); }
        static int peek() { return derivedValue; }
    }

    static class Cycle1 {
        static int a = Cycle2.b + 1;
        static { order.append("Cycle1 a=" + a + " "); }
    }
    static class Cycle2 {
        static int b = Cycle1.a + 10;
        static { order.append("Cycle2 b=" + b + " "); }
    }

    static class Lazy {
        static { order.append("Lazy.static "); }
        static final String NAME = "lazy";     // constant: reading it does not initialise
        static String name2 = "lazy2";
    }

    static class Broken {
        static int value = compute();
        static int compute() {
            order.append("Broken.compute ");
            if (order.length() > 0) throw new IllegalStateException("no");
            return 1;
        }
    }

    interface Shape {
        double area();
        int corners();
    }
    static final class Square implements Shape {
        final double s;
        Square(double s) { this.s = s; }
        public double area() { return s * s; }
        public int corners() { return 4; }
    }
    static final class Circle implements Shape {
        final double r;
        Circle(double r) { this.r = r; }
        public double area() { return 3.0 * r * r; }
        public int corners() { return 0; }
    }
    static class Tri implements Shape {
        final double b, h;
        Tri(double b, double h) { this.b = b; this.h = h; }
        public double area() { return b * h / 2; }
        public int corners() { return 3; }
    }
    static class RightTri extends Tri {
        RightTri(double a) { super(a, a); }
        public int corners() { return super.corners() * 10; }
    }

    static double total(Shape[] shapes) {
        double sum = 0;
        for (int i = 0; i < shapes.length; i++) sum += shapes[i].area() + shapes[i].corners();
        return sum;
    }

    static Shape make(int kind, int i) {
        switch (kind) {
        case 0: return new Square(i % 10);
        case 1: return new Circle(i % 7);
        case 2: return new Tri(i % 5, i % 9);
        default: return new RightTri(i % 4);
        }
    }

    public static void main(String[] args) {
        order.append("main ");
        System.out.println("Lazy.NAME = " + Lazy.NAME + " order: " + order);
        System.out.println("Derived.peek = " + Derived.peek() + " order: " + order);
        System.out.println("Cycle1.a = " + Cycle1.a + " Cycle2.b = " + Cycle2.b);
        System.out.println("order: " + order);
        System.out.println("Lazy.name2 = " + Lazy.name2);
        for (int attempt = 0; attempt < 2; attempt++) {
            try {
                System.out.println("Broken.value = " + Broken.value);
            } catch (ExceptionInInitializerError e) {
                System.out.println("first use: " + e.getClass().getName() + " caused by " + e.getCause().getClass().getName());
            } catch (NoClassDefFoundError e) {
                System.out.println("second use: NoClassDefFoundError");
            }
        }
        System.out.println("order: " + order);

        Shape[] shapes = new Shape[200];
        StringBuffer phases = new StringBuffer();
        for (int phase = 0; phase < 6; phase++) {
            int kinds = phase < 2 ? 1 : (phase < 4 ? 2 : 4);
            for (int i = 0; i < shapes.length; i++) shapes[i] = make((i + phase) % kinds, i);
            double t = 0;
            for (int rep = 0; rep < 40; rep++) t += total(shapes);
            phases.append(t).append(' ');
        }
        System.out.println("phases: " + phases.toString().trim());
        // back to monomorphic after the site has seen every kind
        for (int i = 0; i < shapes.length; i++) shapes[i] = new Circle(i % 3);
        double t = 0;
        for (int rep = 0; rep < 40; rep++) t += total(shapes);
        System.out.println("circles again: " + t);
        shapes[100] = null;
        try {
            total(shapes);
        } catch (NullPointerException e) {
            System.out.println("null shape caught");
        }
    }
}
