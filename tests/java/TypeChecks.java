// instanceof, checkcast and the array-store check over a table of objects
// and targets: the exact class, subclasses one to four levels below the
// target, unrelated classes, interfaces (directly implemented, inherited
// from a superclass, extended by another interface), arrays of classes, of
// interfaces and of primitives, multi-dimensional arrays, and null.  Every
// site sees several classes in turn, so its one-class cache misses and the
// superclass chain is walked again and again; the table is run for several
// rounds so that the compiled code (at any threshold) gives the rows the
// interpreter gave.  Failing casts print the ClassCastException's message,
// failing stores catch ArrayStoreException.
public class TypeChecks {
    interface I { }
    interface J extends I { }
    interface K { }
    static class A { }
    static class B extends A implements J { }
    static class C extends B { }
    static class D extends C implements K { }
    static final class E extends D { }
    static final class F implements I { }

    static final Object[] OBJECTS = {
        new A(), new B(), new C(), new D(), new E(), new F(), "str", Integer.valueOf(7), new Object(), null,
        new A[1], new D[2], new E[1], new I[1], new int[2], new int[2][2], new Object[1], new D[1][1],
    };
    static final String[] NAMES = {
        "A", "B", "C", "D", "E", "F", "String", "Integer", "Object", "null",
        "A[]", "D[]", "E[]", "I[]", "int[]", "int[][]", "Object[]", "D[][]",
    };

    // One instanceof site per target.
    static String instances(Object o) {
        StringBuilder sb = new StringBuilder();
        sb.append(o instanceof A ? 'A' : '.');
        sb.append(o instanceof B ? 'B' : '.');
        sb.append(o instanceof C ? 'C' : '.');
        sb.append(o instanceof D ? 'D' : '.');
        sb.append(o instanceof E ? 'E' : '.');
        sb.append(o instanceof F ? 'F' : '.');
        sb.append(o instanceof Object ? 'O' : '.');
        sb.append(o instanceof Integer ? 'N' : '.');
        sb.append(o instanceof I ? 'i' : '.');
        sb.append(o instanceof J ? 'j' : '.');
        sb.append(o instanceof K ? 'k' : '.');
        sb.append(o instanceof A[] ? 'a' : '.');
        sb.append(o instanceof D[] ? 'd' : '.');
        sb.append(o instanceof I[] ? 'n' : '.');
        sb.append(o instanceof int[] ? 'p' : '.');
        sb.append(o instanceof Object[] ? 'o' : '.');
        sb.append(o instanceof Cloneable ? 'c' : '.');
        return sb.toString();
    }

    // One checkcast site per target; the failing ones' messages are kept
    // when `messages` is given.
    static Object castTo(int target, Object o) {
        switch (target) {
        case 0: return (A) o;
        case 1: return (B) o;
        case 2: return (C) o;
        case 3: return (D) o;
        case 4: return (E) o;
        case 5: return (F) o;
        case 6: return (Integer) o;
        case 7: return (I) o;
        case 8: return (J) o;
        case 9: return (K) o;
        case 10: return (A[]) o;
        case 11: return (D[]) o;
        case 12: return (I[]) o;
        case 13: return (int[]) o;
        case 14: return (Object[]) o;
        default: return (Object) o;
        }
    }

    static String casts(Object o, StringBuilder messages) {
        StringBuilder sb = new StringBuilder();
        for (int t = 0; t <= 15; t++) {
            try {
                Object r = castTo(t, o);
                sb.append(r == o ? '+' : '?');
            } catch (ClassCastException e) {
                sb.append('x');
                if (messages != null)
                    messages.append(' ').append(t).append(':').append(e.getMessage());
            }
        }
        return sb.toString();
    }

    // The store check: one store site, arrays of several element classes.
    static boolean store(Object[] array, Object value) {
        try {
            array[0] = value;
            return array[0] == value;
        } catch (ArrayStoreException e) {
            return false;
        }
    }

    static String stores(Object o, Object[][] arrays) {
        StringBuilder sb = new StringBuilder();
        for (Object[] a : arrays)
            sb.append(store(a, o) ? '+' : 'x');
        return sb.toString();
    }

    // A cast that cannot fail keeps its object; a chain of casts down and up.
    static int deepChain(Object o) {
        A a = (A) o;
        B b = (B) a;
        C c = (C) b;
        D d = (D) c;
        return d instanceof E ? 5 : 4;
    }

    // Classes no code of this class names before the first call of
    // lateChecks: compiled at that call, its checks name unresolved classes
    // and go through the resolving calls, then their quick forms.
    interface LateI { }
    static class Late { }
    static class LateSub extends Late implements LateI { }
    static final class LateOther { }

    static String lateChecks(Object o) {
        String r = (o instanceof Late ? "L" : ".") + (o instanceof LateI ? "I" : ".")
                   + (o instanceof Late[] ? "A" : ".");
        try {
            Late l = (Late) o;
            r += l == o ? "+" : "?";
        } catch (ClassCastException e) {
            r += "x(" + e.getMessage() + ")";
        }
        try {
            LateI i = (LateI) o;
            r += i == o ? "+" : "?";
        } catch (ClassCastException e) {
            r += "x(" + e.getMessage() + ")";
        }
        return r;
    }

    static void late() {
        Object[] objects = {null, "s", new Object[0], new LateOther(), null, new int[1]};
        StringBuilder sb = new StringBuilder();
        for (int round = 0; round < 3; round++) {
            if (round == 1) {
                objects[4] = new LateSub[1];
                objects[0] = new LateSub();
            }
            if (round == 2)
                objects[1] = new Late();
            for (Object o : objects)
                sb.append(' ').append(lateChecks(o));
            System.out.println("late" + sb);
            sb.setLength(0);
        }
    }

    public static void main(String[] args) {
        late();
        int rounds = 8;
        String[] first = new String[OBJECTS.length];
        boolean same = true;
        for (int round = 0; round < rounds; round++) {
            // Fresh arrays each round: element classes A, D, E (final),
            // I (an interface), Object, int[] (arrays of arrays), D[].
            Object[][] arrays = {new A[1], new D[1], new E[1], new I[1], new Object[1], new int[1][], new D[1][]};
            for (int k = 0; k < OBJECTS.length; k++) {
                Object o = OBJECTS[k];
                StringBuilder messages = round == 0 ? new StringBuilder() : null;
                String row = instances(o) + " " + casts(o, messages) + " " + stores(o, arrays);
                if (round == 0) {
                    first[k] = row;
                    System.out.println(NAMES[k] + " " + row);
                    if (messages.length() > 0)
                        System.out.println("  cce" + messages);
                } else if (!row.equals(first[k])) {
                    same = false;
                    System.out.println("round " + round + " " + NAMES[k] + " " + row);
                }
            }
        }
        System.out.println("rounds agree " + same);

        int sum = 0;
        for (int i = 0; i < 200; i++) {
            Object o = (i % 3) == 0 ? (Object) new E() : (i % 3) == 1 ? (Object) new D() : (Object) new C();
            try {
                sum += deepChain(o);
            } catch (ClassCastException e) {
                sum += 100;
            }
        }
        System.out.println("deep chain " + sum);
    }
}
