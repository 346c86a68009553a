// The checks of a call come after its arguments are evaluated: a null
// receiver raises only once every argument was evaluated (and an argument
// that raises wins), and a class is initialised for a static call only
// after the call's arguments were evaluated.
public class CallCheckOrder {
    static int trace(String what, int v) {
        System.out.println("  arg " + what);
        return v;
    }

    static class Late {
        static { System.out.println("  Late initialised"); }
        static int twice(int x) { return 2 * x; }
    }

    static class Later {
        static { System.out.println("  Later initialised"); }
        static int add(int x, int y) {
            int r = x;
            for (int k = 0; k < y; k++)
                r++;
            return r;
        }
    }

    static class Box {
        int v = 1;
        int get(int x) { return v + x; }
        int sum(int x, int y) {
            int r = v;
            for (int k = 0; k < 3; k++)
                r += x * k + y;
            return r;
        }
    }

    static String call(Box b, int[] a, int i) {
        try {
            return "ok " + b.sum(trace("first", 1), a[i]);
        } catch (NullPointerException e) {
            return "null receiver";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "index";
        }
    }

    static String getter(Box b) {
        try {
            return "ok " + b.get(trace("only", 5));
        } catch (NullPointerException e) {
            return "null receiver";
        }
    }

    static int lateCall() {
        return Late.twice(trace("late", 4));
    }

    static int laterCall() {
        return Later.add(trace("later x", 3), trace("later y", 2));
    }

    public static void main(String[] args) {
        int[] a = {7, 8};
        Box box = new Box();
        System.out.println("static call:");
        System.out.println("  = " + lateCall());
        System.out.println("  = " + lateCall());
        System.out.println("static call, two arguments:");
        System.out.println("  = " + laterCall());
        System.out.println("virtual calls:");
        System.out.println("  " + call(box, a, 1));
        System.out.println("  " + call(null, a, 1));
        System.out.println("  " + call(null, a, 2));
        System.out.println("  " + getter(box));
        System.out.println("  " + getter(null));
    }
}
