// One call site that reaches three receiver classes, all inheriting the one
// implementation of the method from their common base class (abstract, whose
// own call of an abstract method stays polymorphic, and concrete, whose call
// the class hierarchy lets the compiler inline).  The loops are compiled
// while that implementation is the only one; then a class loaded afterwards
// overrides it and reaches the same compiled site: its calls take the new
// method while the three old receivers keep the inherited one.  A null
// receiver among them still raises at the call.
public class ChaThreeReceivers {
    static abstract class Shape {
        abstract int area();
        int scaled(int k) { return area() * k; }
    }

    static final class Sq extends Shape {
        final int s;
        Sq(int s) { this.s = s; }
        int area() { return s * s; }
    }

    static final class Rect extends Shape {
        final int w, h;
        Rect(int w, int h) { this.w = w; this.h = h; }
        int area() { return w * h; }
    }

    static final class Tri extends Shape {
        final int b, h;
        Tri(int b, int h) { this.b = b; this.h = h; }
        int area() { return b * h / 2; }
    }

    // Loaded by name after the compiles.
    static final class Negated extends Shape {
        int area() { return 11; }
        int scaled(int k) { return -area() - k; }
    }

    static class Cell {
        int v;
        Cell(int v) { this.v = v; }
        int get(int k) { return v * k + 1; }
    }

    static class CellA extends Cell { CellA() { super(2); } }
    static class CellB extends Cell { CellB() { super(-3); } }
    static class CellC extends Cell { CellC() { super(Integer.MAX_VALUE); } }

    // Loaded by name after the compiles.
    static class CellLate extends Cell {
        CellLate() { super(5); }
        int get(int k) { return k - v * 100; }
    }

    static long shapes(Shape[] a, int n) {
        long acc = 0;
        for (int i = 0; i < n; i++)
            acc += a[i % a.length].scaled(i & 7);
        return acc;
    }

    static long cells(Cell[] a, int n) {
        long acc = 0;
        for (int i = 0; i < n; i++)
            acc = acc * 31 + a[i % a.length].get(i - 4);
        return acc;
    }

    static Object make(String name) throws Exception {
        return Class.forName("ChaThreeReceivers$" + name).newInstance();
    }

    public static void main(String[] args) throws Exception {
        Shape[] three = {new Sq(3), new Rect(2, 5), new Tri(4, 6)};
        Cell[] cells3 = {new CellA(), new CellB(), new CellC()};
        long warm = 0, warmCells = 0;
        for (int round = 0; round < 2500; round++) {
            warm += shapes(three, 5 + (round & 3));
            warmCells = warmCells * 7 + cells(cells3, 5 + (round & 3));
        }
        System.out.println("warm " + warm + " " + warmCells);
        System.out.println("long loop " + shapes(three, 30000) + " " + cells(cells3, 30000));

        Shape late = (Shape) make("Negated");
        Cell lateCell = (Cell) make("CellLate");
        Shape[] four = {three[0], late, three[1], three[2]};
        Cell[] cells4 = {cells3[0], cells3[1], lateCell, cells3[2]};
        System.out.println("late only " + shapes(new Shape[] {late}, 9) + " " + cells(new Cell[] {lateCell}, 9));
        System.out.println("old three " + shapes(three, 9) + " " + cells(cells3, 9));
        long mixed = 0, mixedCells = 0;
        for (int round = 0; round < 500; round++) {
            mixed += shapes(four, 9 + (round & 7));
            mixedCells = mixedCells * 7 + cells(cells4, 9 + (round & 7));
        }
        System.out.println("mixed " + mixed + " " + mixedCells);
        System.out.println("long mixed " + shapes(four, 30000) + " " + cells(cells4, 30000));

        Shape[] withNull = {three[0], late, null};
        Cell[] cellsNull = {cells3[2], null};
        for (int n = 1; n <= 3; n++) {
            try {
                System.out.println("null shapes " + n + ": " + shapes(withNull, n));
            } catch (NullPointerException e) {
                System.out.println("null shapes " + n + ": NullPointerException");
            }
            try {
                System.out.println("null cells " + n + ": " + cells(cellsNull, n));
            } catch (NullPointerException e) {
                System.out.println("null cells " + n + ": NullPointerException");
            }
        }
    }
}
