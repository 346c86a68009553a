// Type checks against interfaces: instanceof, checkcast and array stores
// whose target is an interface, on receivers that implement it directly,
// through a sub-interface, through a superclass only, not at all, arrays
// and null, and a class first loaded after the checking code ran; and
// anewarray of classes no code has loaded yet, of a class its loader only
// finds once the allocating method has run (and compiled), and of a class
// its loader never finds (NoClassDefFoundError on every execution).
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.Serializable;

interface Shape {}
interface Round extends Shape {}
interface Named {}
interface I1 {}
interface I2 {}
interface I3 {}
interface I4 {}
interface I5 extends I4 {}

class Base implements Round {}
class Sub extends Base {}
class Plain {}
class Both extends Plain implements Named, Shape {}
class Many implements I1, I2, I3, I5, Named {}
class ManySub extends Many implements Round {}
class Late implements Round, Named {}
class LateElem {}
class LateElem2 implements Shape {}
class LateElem3 {}

public class IfaceChecks {
    static boolean isShape(Object o) { return o instanceof Shape; }
    static boolean isRound(Object o) { return o instanceof Round; }
    static boolean isNamed(Object o) { return o instanceof Named; }
    static boolean isI4(Object o) { return o instanceof I4; }
    static boolean isCloneable(Object o) { return o instanceof Cloneable; }
    static boolean isSerializable(Object o) { return o instanceof Serializable; }
    static boolean isComparable(Object o) { return o instanceof Comparable; }

    static String castRound(Object o) {
        try {
            Round r = (Round) o;
            return r == null ? "null" : "ok";
        } catch (ClassCastException e) {
            return "CCE" + named(e, o);
        }
    }

    static String castI4(Object o) {
        try {
            I4 r = (I4) o;
            return r == null ? "null" : "ok";
        } catch (ClassCastException e) {
            return "CCE" + named(e, o);
        }
    }

    static String castSerializable(Object o) {
        try {
            Serializable s = (Serializable) o;
            return s == null ? "null" : "ok";
        } catch (ClassCastException e) {
            return "CCE" + named(e, o);
        }
    }

    // The message names the class of the object that failed the cast (the
    // wording differs between VMs, and so does the name given for arrays).
    static String named(ClassCastException e, Object o) {
        String m = e.getMessage();
        if (o.getClass().isArray())
            return "";
        return m != null && m.indexOf(o.getClass().getName()) >= 0 ? "" : "(message " + m + ")";
    }

    public static String store(Object[] a, Object v) {
        try {
            a[0] = v;
            return "ok";
        } catch (ArrayStoreException e) {
            return "ASE";
        }
    }

    static String row(Object o) {
        StringBuilder sb = new StringBuilder();
        sb.append(isShape(o) ? 'S' : '-').append(isRound(o) ? 'R' : '-').append(isNamed(o) ? 'N' : '-');
        sb.append(isI4(o) ? '4' : '-').append(isCloneable(o) ? 'C' : '-').append(isSerializable(o) ? 'Z' : '-');
        sb.append(isComparable(o) ? 'K' : '-');
        sb.append(' ').append(castRound(o)).append(' ').append(castI4(o)).append(' ').append(castSerializable(o));
        Object[][] arrays = {new Shape[1], new Round[1], new Named[1], new Cloneable[1], new Serializable[1],
                             new I4[1], new Object[1]};
        for (Object[] a : arrays)
            sb.append(' ').append(store(a, o));
        return sb.toString();
    }

    static String name(Object o) {
        return o == null ? "null" : o.getClass().getName();
    }

    static void table(Object[] objs, int rounds) {
        String[] first = new String[objs.length];
        int mismatches = 0;
        for (int r = 0; r < rounds; r++) {
            for (int i = 0; i < objs.length; i++) {
                String s = row(objs[i]);
                if (r == 0)
                    first[i] = s;
                else if (!s.equals(first[i]))
                    mismatches++;
            }
        }
        for (int i = 0; i < objs.length; i++)
            System.out.println(name(objs[i]) + ": " + first[i]);
        System.out.println("mismatches " + mismatches);
    }

    // anewarray of classes nothing has loaded when the method first runs.
    static Object[] lateArray(int n) { return new LateElem[n]; }
    static Object[] lateArrayConst() { return new LateElem2[3]; }
    static Object[] lateArrayBig() { return new LateElem2[700]; }
    static int lateArrayUnused(int n) {
        Object unused = new LateElem3[n];
        return n;
    }

    static String arrays(int n) {
        StringBuilder sb = new StringBuilder();
        try {
            Object[] a = lateArray(n);
            sb.append(name(a)).append(' ').append(a.length).append(' ');
            sb.append(a instanceof LateElem[]).append(' ').append(a instanceof Shape[]).append(' ');
            if (n > 0) {
                sb.append(store(a, new LateElem())).append(' ').append(store(a, new Plain())).append(' ');
                sb.append(a[0] != null).append(' ').append(a[n - 1] == null);
            }
        } catch (NegativeArraySizeException e) {
            sb.append("NegativeArraySizeException");
        }
        return sb.toString();
    }

    public interface Maker {
        String make(int n);
    }

    public static class Later {}
    public static class Never {}

    // Defined by Holding, which finds Later only once `found` is set and
    // never finds Never.
    public static class ArrayUser implements Maker {
        public String make(int n) {
            if (!found)
                return "not yet";
            try {
                Object[] a = new Later[n];
                a[0] = new Later();
                return a.getClass().getName() + " " + a.length + " " + (a[0] != null) + " " + store(a, "x");
            } catch (NegativeArraySizeException e) {
                return "NegativeArraySizeException";
            }
        }

        public String never(int n) {
            Object[] a = new Never[n];
            return "made " + a.length;
        }
    }

    public static volatile boolean found;

    static class Holding extends ClassLoader {
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (name.equals("IfaceChecks$Never") || (name.equals("IfaceChecks$Later") && !found))
                throw new ClassNotFoundException(name);
            if (!name.equals("IfaceChecks$ArrayUser"))
                return super.loadClass(name, resolve);
            Class<?> c = findLoadedClass(name);
            if (c != null)
                return c;
            byte[] b = bytesOf(name);
            return defineClass(name, b, 0, b.length);
        }
    }

    static byte[] bytesOf(String name) throws ClassNotFoundException {
        String dir = System.getProperty("java.class.path");
        int colon = dir.indexOf(File.pathSeparatorChar);
        if (colon >= 0)
            dir = dir.substring(0, colon);
        try {
            FileInputStream in = new FileInputStream(new File(dir, name + ".class"));
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            for (int b = in.read(); b >= 0; b = in.read())
                out.write(b);
            in.close();
            return out.toByteArray();
        } catch (IOException e) {
            throw new ClassNotFoundException(name);
        }
    }

    static void loaderArrays() throws Exception {
        Class<?> c = new Holding().loadClass("IfaceChecks$ArrayUser");
        Maker m = (Maker) c.newInstance();
        System.out.println("before: " + m.make(1));
        found = true;
        for (int n : new int[] {1, 2, 40, 1, -2, 3})
            System.out.println("after: " + m.make(n));
        java.lang.reflect.Method never = c.getMethod("never", int.class);
        for (int k = 0; k < 3; k++) {
            try {
                System.out.println(never.invoke(m, k));
            } catch (java.lang.reflect.InvocationTargetException e) {
                System.out.println("never " + k + ": " + e.getCause().getClass().getName());
            }
        }
    }

    public static void main(String[] args) throws Exception {
        Object[] objs = {null, new Base(), new Sub(), new Plain(), new Both(), new Many(), new ManySub(), "str",
                         Integer.valueOf(7), new Object(), new Object[2], new int[3], new String[1], new Base[1],
                         new Shape[2], new int[2][2]};
        table(objs, 30);
        // A class loaded only now, after the checks have run (and compiled).
        Object[] late = {new Late(), new Sub(), new Late[1]};
        table(late, 30);

        for (int n : new int[] {0, 1, 5, 300, -1})
            System.out.println("lateArray " + n + ": " + arrays(n));
        for (int r = 0; r < 20; r++) {
            if (arrays(r).length() == 0)
                System.out.println("empty");
        }
        Object[] c = lateArrayConst();
        System.out.println(name(c) + " " + c.length + " " + store(c, new LateElem2()) + " " + store(c, "x"));
        Object[] big = lateArrayBig();
        System.out.println(name(big) + " " + big.length + " " + store(big, new Base()) + " " + store(big, new LateElem2()));
        int sum = 0;
        for (int i = 0; i < 50; i++)
            sum += lateArrayUnused(i);
        System.out.println("unused " + sum);
        try {
            lateArrayUnused(-3);
            System.out.println("no exception");
        } catch (NegativeArraySizeException e) {
            System.out.println("unused negative: NegativeArraySizeException");
        }
        loaderArrays();
    }
}
