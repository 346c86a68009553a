// A hot virtual call whose receivers change over time: first one class,
// then two, then a subclass that is loaded only late in the run overrides
// the method (and one overrides it through super), then an interface call
// sees the same drift; results summed in each phase.
public class ReceiverDrift {
    static abstract class Shape {
        int id;
        abstract double area();
        int sides() { return 0; }
        String tag() { return "shape"; }
    }
    static class Square extends Shape {
        final double s;
        Square(double s) { this.s = s; }
        double area() { return s * s; }
        int sides() { return 4; }
        String tag() { return "square"; }
    }
    static class Circle extends Shape {
        final double r;
        Circle(double r) { this.r = r; }
        double area() { return 3.0 * r * r; }
        String tag() { return "circle"; }
    }
    // loaded only in phase three
    static class Frame extends Square {
        final double inner;
        Frame(double s, double inner) { super(s); this.inner = inner; }
        double area() { return super.area() - inner * inner; }
        int sides() { return super.sides() * 2; }
    }
    // loaded only in phase four; does not override area
    static class Tile extends Square {
        Tile(double s) { super(s); }
        String tag() { return "tile" + super.tag().length(); }
    }

    interface Meter { long measure(int x); }
    static final class Linear implements Meter { public long measure(int x) { return 3L * x + 1; } }
    static final class Square2 implements Meter { public long measure(int x) { return (long) x * x; } }
    static class Late implements Meter {
        final long k;
        Late(long k) { this.k = k; }
        public long measure(int x) { return k - x; }
    }

    static double totalArea(Shape[] shapes) {
        double t = 0;
        for (int i = 0; i < shapes.length; i++) t += shapes[i].area();
        return t;
    }

    static long totalSides(Shape[] shapes) {
        long t = 0;
        for (int i = 0; i < shapes.length; i++) t = t * 7 + shapes[i].sides() + shapes[i].tag().length();
        return t;
    }

    static long meterAll(Meter m, int n) {
        long t = 0;
        for (int i = -n; i < n; i++) t += m.measure(i);
        return t;
    }

    static void report(String phase, Shape[] s) {
        double a = 0;
        long sides = 0;
        for (int k = 0; k < 400; k++) {
            a += totalArea(s);
            sides += totalSides(s);
        }
        System.out.println(phase + ": area=" + a + " sides=" + sides + " first=" + s[0].tag() + " last="
                + s[s.length - 1].tag());
    }

    public static void main(String[] args) {
        Shape[] s = new Shape[40];
        for (int i = 0; i < s.length; i++) s[i] = new Square(i * 0.5);
        report("squares", s);
        for (int i = 0; i < s.length; i += 3) s[i] = new Circle(i * 0.25);
        report("mixed", s);
        for (int i = 1; i < s.length; i += 4) s[i] = new Frame(i, i / 2);
        report("frames", s);
        for (int i = 2; i < s.length; i += 5) s[i] = new Tile(i * 0.125);
        report("tiles", s);
        for (int i = 0; i < s.length; i++) s[i] = new Circle(1);
        report("circles", s);

        Meter lin = new Linear(), sq = new Square2();
        long m = 0;
        for (int k = 0; k < 200; k++) m += meterAll(lin, 50);
        System.out.println("linear " + m);
        for (int k = 0; k < 200; k++) m += meterAll(k % 2 == 0 ? lin : sq, 50);
        System.out.println("both " + m);
        Meter late = new Late(1000);
        Meter anon = new Late(7) {
            public long measure(int x) { return super.measure(x) * 2 + k; }
        };
        for (int k = 0; k < 200; k++) m += meterAll(k % 3 == 0 ? late : k % 3 == 1 ? anon : sq, 50);
        System.out.println("late " + m + " anon(5)=" + anon.measure(5) + " late(5)=" + late.measure(5));
    }
}
