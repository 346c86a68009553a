// The file and line of every frame of a stack trace, for compiled and
// inlined frames as for interpreted ones: a null field access, an index out
// of bounds, int and long division by zero, a failed cast, an explicit
// throw, exceptions leaving callees (the caller's line is its call's), raises
// in methods inlined one and two deep (static, final, virtual behind a class
// check), raises in loops that the loop optimizer versions, and raises in
// loops that continue in compiled code through the interpreter's transfer
// (each run once, with a long loop). Each raise, and each call a trace
// passes through, stands on its own line.  Every case runs warm first, so
// that at a low threshold it raises in compiled code.
public class TraceLines {
    static void p(String s) { System.out.println(s); }

    // This program's frames of the trace: "method File:line", newest first.
    static void show(String what, Throwable t) {
        StringBuilder sb = new StringBuilder(what).append(": ").append(t.getClass().getName());
        for (StackTraceElement e : t.getStackTrace()) {
            String c = e.getClassName();
            if (!c.startsWith("TraceLines"))
                continue;
            sb.append("\n  ").append(c).append('.').append(e.getMethodName()).append(' ')
              .append(e.getFileName()).append(':').append(e.getLineNumber());
        }
        p(sb.toString());
    }

    static class Box {
        int v;
        Box next;
    }

    static int field(Box b) {
        int k = 1;
        return b.v
            + k;
    }

    static int element(int[] a, int i) {
        int k = 2;
        int x = a[i];
        return x + k;
    }

    static int idiv(int a, int b) {
        int k = a + 1;
        int q = k / b;
        return q;
    }

    static long ldiv(long a, long b) {
        long k = a + 1;
        long q = k / b;
        return q;
    }

    static int lrem(long a, long b) {
        long k = a - 1;
        long q = k % b;
        return (int) q;
    }

    static int cast(Object o) {
        int k = 3;
        String s = (String) o;
        return s.length() + k;
    }

    static int thrower(int n) {
        if (n < 0)
            throw new IllegalStateException("negative");
        return n + 1;
    }

    static int nestedField(Box b) {
        int k = 4;
        return b.next.v
            + k;
    }

    // Callers: the caller's frame names its call.
    static int callsField(Box b) {
        int r = 7;
        r += field(b);
        return r;
    }

    static int callsTwo(int[] a, int i, Box b) {
        int r = element(a, i);
        r += callsField(b);
        return r;
    }

    // Inlined at depth 1 and 2.
    static int leaf(int[] a, int i) {
        return a[i];
    }

    static int middle(int[] a, int i) {
        int t = i + 1;
        return leaf(a, t)
            + 1;
    }

    static int top(int[] a, int i) {
        int s = middle(a, i);
        return s * 2;
    }

    static class Shape {
        int w;
        final int fin(int d) {
            return w / d;
        }
        int area(int[] a) {
            return a[w];
        }
    }

    static class Square extends Shape {
        int area(int[] a) {
            return a[w] * a[w];
        }
    }

    static int viaFinal(Shape s, int d) {
        int r = s.fin(d);
        return r + 1;
    }

    static int viaVirtual(Shape s, int[] a) {
        int r = s.area(a);
        return r + 1;
    }

    // Loops with index checks that the loop optimizer proves in front of the
    // loop: a run that would fail takes the checked version.
    static int sumTo(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            s += a[i];
        }
        return s;
    }

    static int divideAll(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            s += 1000 / a[i];
        }
        return s;
    }

    static int loopCalls(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            s += leaf(a, i);
        }
        return s;
    }

    // Called once each, raising at the end of a long loop.
    static int transferSum(int[] a) {
        int s = 0;
        for (int i = 0; i <= a.length; i++) {
            s += a[i & 1023] ^ i;
            if (i == 60000)
                s += a[a.length];
        }
        return s;
    }

    static int transferCall(int[] a, Box b) {
        int s = 0;
        for (int i = 0; i < 70000; i++) {
            s += a[i & 7];
            if (i == 65000)
                s += callsField(b);
        }
        return s;
    }

    static final int WARM = 3000;

    public static void main(String[] args) {
        Box box = new Box();
        box.v = 5;
        box.next = box;
        int[] arr = new int[8];
        for (int i = 0; i < arr.length; i++)
            arr[i] = i + 1;
        Shape shape = new Shape();
        Square square = new Square();
        square.w = 2;
        long sink = 0;
        for (int w = 0; w < WARM; w++) {
            sink += field(box) + element(arr, w & 7) + idiv(w, 3) + ldiv(w, 7) + lrem(w, 5);
            sink += cast("abc") + thrower(w) + nestedField(box) + callsTwo(arr, 1, box);
            sink += top(arr, w & 3) + viaFinal(shape, 1) + viaVirtual(shape, arr) + viaVirtual(square, arr);
            sink += sumTo(arr, 8) + divideAll(arr, 8) + loopCalls(arr, 8);
        }
        p("warm " + sink);
        try { field(null); } catch (Exception e) { show("field", e); }
        try { element(arr, 8); } catch (Exception e) { show("element", e); }
        try { element(null, 0); } catch (Exception e) { show("element null", e); }
        try { idiv(4, 0); } catch (Exception e) { show("idiv", e); }
        try { ldiv(4, 0); } catch (Exception e) { show("ldiv", e); }
        try { lrem(4, 0); } catch (Exception e) { show("lrem", e); }
        try { cast(box); } catch (Exception e) { show("cast", e); }
        try { thrower(-1); } catch (Exception e) { show("throw", e); }
        box.next = null;
        try { nestedField(box); } catch (Exception e) { show("nested field", e); }
        try { callsTwo(arr, 9, box); } catch (Exception e) { show("callee element", e); }
        try { callsTwo(arr, 1, null); } catch (Exception e) { show("callee field", e); }
        try { top(arr, 7); } catch (Exception e) { show("inlined two deep", e); }
        try { viaFinal(shape, 0); } catch (Exception e) { show("inlined final", e); }
        try { viaVirtual(null, arr); } catch (Exception e) { show("virtual null", e); }
        square.w = 9;
        try { viaVirtual(square, arr); } catch (Exception e) { show("inlined virtual", e); }
        try { sumTo(arr, 9); } catch (Exception e) { show("loop", e); }
        arr[5] = 0;
        try { divideAll(arr, 8); } catch (Exception e) { show("loop divide", e); }
        try { loopCalls(arr, 10); } catch (Exception e) { show("loop inlined", e); }
        try { transferSum(new int[70000]); } catch (Exception e) { show("transfer", e); }
        try { transferCall(arr, null); } catch (Exception e) { show("transfer call", e); }
    }
}
