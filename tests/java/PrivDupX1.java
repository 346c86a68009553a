// A field written with its value kept (x = o.f = v) compiles to a dup_x1 of
// the object's and the value's pushes; with both plain pushes (a local or a
// constant) the walk of field privatization turns the three instructions
// into three pushes.  The value the expression gives, the field's value and
// the order of the values must stay those of the shuffle; fields written
// through another object, from a field or with null keep the shuffle.
public class PrivDupX1 {
    int count, other;
    float g;
    Object ref;
    PrivDupX1 next;

    // x = this.count = i, read back in the loop (the field is privatized).
    int locals(int n) {
        int r = 0;
        for (int i = 0; i < n; i++) {
            int x = this.count = i;
            r += x * 3 + this.count;
        }
        return r + this.count;
    }

    // A constant value, a float local, a reference local.
    String kinds(float f, String s) {
        int a = this.count = 7;
        int b = this.other = -1;
        float h = this.g = f;
        Object o = this.ref = s;
        return a + " " + b + " " + h + " " + o + " " + count + " " + other + " " + g + " " + ref;
    }

    // Two writes in one expression: their values in source order.
    int order(int a, int b) {
        int r = (this.count = a) * 10 + (this.other = b);
        return r * 100 + this.count * 10 + this.other;
    }

    // Another object held in a local, and the value being that object itself.
    static int through(PrivDupX1 p, int n) {
        int r = 0;
        for (int i = 1; i <= n; i++)
            r += (p.count = i) - (p.other = -i);
        PrivDupX1 q = p.next = p;
        return r + p.count + p.other + (q == p ? 1 : 0);
    }

    // Shapes that keep the shuffle: a value read from a field, null, a sum.
    int kept(PrivDupX1 p) {
        int a = this.count = p.other;
        Object o = this.ref = null;
        int c = this.other = a + 1;
        return a * 100 + c + (o == null ? 1000 : 0) + this.count + this.other;
    }

    // A null object: the write raises before the value is kept.
    static String nullObject(PrivDupX1 p, int v) {
        int r;
        try {
            r = p.count = v;
        } catch (NullPointerException e) {
            return "NPE";
        }
        return "" + r;
    }

    public static void main(String[] args) {
        PrivDupX1 o = new PrivDupX1();
        PrivDupX1 p = new PrivDupX1();
        for (int k = 0; k < 3; k++) {
            System.out.println(o.locals(100));
            System.out.println(o.kinds(-0.0f, "s") + " " + o.kinds(Float.NaN, null) + " " + o.kinds(1.5f, "t"));
            System.out.println(o.order(3, 5) + " " + o.order(-7, 0) + " " + o.order(Integer.MIN_VALUE, Integer.MAX_VALUE));
            System.out.println(through(p, 50) + " " + p.count + " " + p.other);
            p.other = 41;
            System.out.println(o.kept(p) + " " + o.ref);
            System.out.println(nullObject(p, 9) + " " + nullObject(null, 9));
        }
    }
}
