import java.util.Vector;

// File and line of the frames of an exception raised where compiled code
// has no bytecode of its own: the failure paths of an inline array copy (a
// null array, a range outside an array) give the line of the arraycopy
// call, and a library method whose body the compiler replaces by a
// hand-written one (Vector.elementAt, Vector.indexOf) has a line too, for a
// raise in the body and for a call out of it (equals throwing).  Library
// frames differ between VMs (their sources and their shapes), so only the
// program's own frames are printed whole; of the frames between them, only
// whether each one has a line (or is native).
public class StackLines {
    static void copyInts(int[] a, int[] b, int n) {
        System.arraycopy(a, 0, b, 1, n);
    }

    static Object at(Vector<Object> v, int i) {
        return v.elementAt(i);
    }

    static int find(Vector<Object> v, Object o) {
        return v.indexOf(o);
    }

    static final class Thrower {
        public boolean equals(Object o) {
            throw new IllegalStateException("equals");
        }
        public int hashCode() { return 1; }
    }

    static boolean own(StackTraceElement f) { return f.getClassName().startsWith("StackLines"); }

    // The exception, the first own frame, whether the library frames after
    // it have lines, and the next own frame.
    static String show(Throwable e) {
        StackTraceElement[] t = e.getStackTrace();
        StringBuilder sb = new StringBuilder(e.getClass().getName());
        int i = 0;
        boolean lines = true;
        while (i < t.length && !own(t[i])) {
            lines &= t[i].isNativeMethod() || t[i].getLineNumber() > 0;
            i++;
        }
        for (int k = 0; k < 2 && i < t.length; k++) {
            StackTraceElement f = t[i];
            sb.append(" | ").append(f.getMethodName()).append(' ').append(f.getFileName()).append(':')
              .append(f.getLineNumber());
            i++;
            while (i < t.length && !own(t[i])) {
                lines &= t[i].isNativeMethod() || (t[i].getFileName() != null && t[i].getLineNumber() > 0);
                i++;
            }
        }
        return sb.append(" | library lines ").append(lines).toString();
    }

    public static void main(String[] args) {
        int[] a = new int[4], b = new int[4];
        Vector<Object> v = new Vector<Object>();
        v.addElement("x");
        Vector<Object> w = new Vector<Object>();
        w.addElement("y");
        w.addElement(new Thrower());
        for (int round = 1; round <= 3; round++) {
            try { copyInts(a, b, 4); } catch (RuntimeException e) { System.out.println(round + " " + show(e)); }
            try { copyInts(null, b, 2); } catch (RuntimeException e) { System.out.println(round + " " + show(e)); }
            try { copyInts(a, null, 2); } catch (RuntimeException e) { System.out.println(round + " " + show(e)); }
            try { at(v, 5); } catch (RuntimeException e) { System.out.println(round + " " + show(e)); }
            try { at(v, -1); } catch (RuntimeException e) { System.out.println(round + " " + show(e)); }
            try { find(w, new Thrower()); } catch (RuntimeException e) { System.out.println(round + " " + show(e)); }
        }
    }
}
