import java.util.ArrayList;
import java.util.HashMap;
import java.util.Iterator;
import java.util.List;
import java.util.Map;

// Kernel: collections of small objects: each round grows an ArrayList of
// shapes from a small class hierarchy and a HashMap from boxed keys to them,
// then walks both, telling the shapes apart with instanceof (a class, a
// subclass two levels down, an interface) and casting what the untyped
// containers give back (checkcast on every get and every iterator step),
// and copies the list into an Object[] and a Shape[] (the array-store
// check).  Allocation per round is a few hundred small objects.
public class Collections {
    interface Scalable {
        int scale(int k);
    }

    abstract static class Shape {
        final int id;
        Shape(int id) { this.id = id; }
        abstract int area();
    }

    static class Rect extends Shape implements Scalable {
        final int w, h;
        Rect(int id, int w, int h) { super(id); this.w = w; this.h = h; }
        int area() { return w * h; }
        public int scale(int k) { return area() * k; }
    }

    static final class Square extends Rect {
        Square(int id, int s) { super(id, s, s); }
    }

    static final class Circle extends Shape {
        final int r;
        Circle(int id, int r) { super(id); this.r = r; }
        int area() { return 3 * r * r; }
    }

    static final class Tri extends Shape implements Scalable {
        final int b, h;
        Tri(int id, int b, int h) { super(id); this.b = b; this.h = h; }
        int area() { return b * h / 2; }
        public int scale(int k) { return area() * k + 1; }
    }

    static Shape make(int i) {
        switch (i & 3) {
        case 0: return new Rect(i, i & 7, 3);
        case 1: return new Square(i, i & 15);
        case 2: return new Circle(i, i & 5);
        default: return new Tri(i, i & 9, 4);
        }
    }

    static long round(int seed, int size) {
        List list = new ArrayList();
        Map map = new HashMap();
        for (int i = 0; i < size; i++) {
            Shape s = make(seed + i);
            list.add(s);
            if ((i & 1) == 0)
                map.put(Integer.valueOf(s.id), s);
        }
        long acc = 0;
        for (int i = 0; i < list.size(); i++) {
            Object o = list.get(i);
            if (o instanceof Square)
                acc += 7 * ((Square) o).w;
            else if (o instanceof Rect)
                acc += ((Rect) o).h;
            if (o instanceof Scalable)
                acc += ((Scalable) o).scale(i & 3);
            acc += ((Shape) o).area();
        }
        for (Iterator it = map.values().iterator(); it.hasNext();) {
            Shape s = (Shape) it.next();
            if (s instanceof Circle)
                acc += ((Circle) s).r;
            acc ^= s.id;
        }
        for (int k = 0; k < size; k += 3) {
            Object v = map.get(Integer.valueOf(seed + k));
            if (v != null)
                acc += ((Shape) v).id & 0xFF;
        }
        Object[] all = list.toArray();
        Shape[] shapes = new Shape[all.length];
        for (int i = 0; i < all.length; i++)
            shapes[i] = (Shape) all[i];
        Object[] mixed = new Object[all.length];
        for (int i = 0; i < shapes.length; i++)
            mixed[i] = (i & 1) == 0 ? (Object) shapes[i] : (Object) Integer.valueOf(i);
        acc += shapes[shapes.length - 1].id + mixed.length;
        return acc;
    }

    static long run(int n) {
        long acc = 0;
        for (int r = 0; r < n; r++)
            acc = acc * 31 + round(r * 7, 120);
        return acc;
    }

    public static void main(String[] args) {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 400;
        long t0 = System.nanoTime();
        long r = run(n);
        long t1 = System.nanoTime();
        System.out.println("checksum " + r);
        System.out.println("time_ms " + (t1 - t0) / 1000000);
    }
}
