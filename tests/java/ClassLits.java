// Class literals (ldc of a class constant) in compiled methods: a nested
// class, array classes, a class not yet loaded when the method compiles
// (the literal must not initialise it), a class that its loader cannot
// find (NoClassDefFoundError only on the path that runs the literal, every
// time it runs), identity with getClass(), the literal used as an object
// (its virtual methods, type tests, a failing cast, a monitor, a choice
// between two literals), a literal that needs ldc_w, and Arrays.copyOf of
// Object arrays, whose library code compares classes.
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.util.Arrays;

public class ClassLits {
    static class Foo { }
    static class Bar extends Foo { }

    static StringBuilder log = new StringBuilder();

    // Loaded and initialised only when the program touches its field.
    static class Lazy {
        static int touched = 7;
        static {
            log.append("Lazy.<clinit> ");
        }
    }

    static Class<?> foo() { return Foo.class; }
    static Class<?> intArray() { return int[].class; }
    static Class<?> stringMatrix() { return String[][].class; }
    static Class<?> lazy() { return Lazy.class; }

    static int identities(Object o) {
        int bits = 0;
        if (Foo.class == Foo.class) bits |= 1;
        if (foo() == o.getClass()) bits |= 2;
        if (Bar.class.getSuperclass() == Foo.class) bits |= 4;
        if (intArray() == new int[0].getClass()) bits |= 8;
        if (stringMatrix().getComponentType() == String[].class) bits |= 16;
        if ((Object) Foo.class != (Object) Bar.class) bits |= 32;
        return bits;
    }

    static String asObject(int k) {
        Object o = Foo.class;
        String s = o.toString() + " " + (o instanceof Class) + " " + (o instanceof String)
                   + " " + (o.hashCode() == Foo.class.hashCode()) + " " + o.equals(Foo.class);
        try {
            String t = (String) o;
            s += " cast " + t;
        } catch (ClassCastException e) {
            s += " ClassCastException";
        }
        synchronized (Bar.class) {
            s += " locked";
        }
        Class<?> c = (k & 1) == 0 ? Foo.class : Bar.class;
        return s + " " + c.getName();
    }

    // Enough constants in front of the literal that its pool index needs ldc_w.
    static class Wide {
        static String[] words() {
            return new String[] {
            "w000", "w001", "w002", "w003", "w004", "w005", "w006", "w007", "w008", "w009", "w010", "w011", "w012", "w013", "w014",
            "w015", "w016", "w017", "w018", "w019", "w020", "w021", "w022", "w023", "w024", "w025", "w026", "w027", "w028", "w029",
            "w030", "w031", "w032", "w033", "w034", "w035", "w036", "w037", "w038", "w039", "w040", "w041", "w042", "w043", "w044",
            "w045", "w046", "w047", "w048", "w049", "w050", "w051", "w052", "w053", "w054", "w055", "w056", "w057", "w058", "w059",
            "w060", "w061", "w062", "w063", "w064", "w065", "w066", "w067", "w068", "w069", "w070", "w071", "w072", "w073", "w074",
            "w075", "w076", "w077", "w078", "w079", "w080", "w081", "w082", "w083", "w084", "w085", "w086", "w087", "w088", "w089",
            "w090", "w091", "w092", "w093", "w094", "w095", "w096", "w097", "w098", "w099", "w100", "w101", "w102", "w103", "w104",
            "w105", "w106", "w107", "w108", "w109", "w110", "w111", "w112", "w113", "w114", "w115", "w116", "w117", "w118", "w119",
            "w120", "w121", "w122", "w123", "w124", "w125", "w126", "w127", "w128", "w129", "w130", "w131", "w132", "w133", "w134",
            "w135", "w136", "w137", "w138", "w139", "w140", "w141", "w142", "w143", "w144", "w145", "w146", "w147", "w148", "w149",
            "w150", "w151", "w152", "w153", "w154", "w155", "w156", "w157", "w158", "w159", "w160", "w161", "w162", "w163", "w164",
            "w165", "w166", "w167", "w168", "w169", "w170", "w171", "w172", "w173", "w174", "w175", "w176", "w177", "w178", "w179",
            "w180", "w181", "w182", "w183", "w184", "w185", "w186", "w187", "w188", "w189", "w190", "w191", "w192", "w193", "w194",
            "w195", "w196", "w197", "w198", "w199", "w200", "w201", "w202", "w203", "w204", "w205", "w206", "w207", "w208", "w209",
            "w210", "w211", "w212", "w213", "w214", "w215", "w216", "w217", "w218", "w219", "w220", "w221", "w222", "w223", "w224",
            "w225", "w226", "w227", "w228", "w229", "w230", "w231", "w232", "w233", "w234", "w235", "w236", "w237", "w238", "w239",
            "w240", "w241", "w242", "w243", "w244", "w245", "w246", "w247", "w248", "w249", "w250", "w251", "w252", "w253", "w254",
            "w255", "w256", "w257", "w258", "w259", "w260", "w261", "w262", "w263", "w264", "w265", "w266", "w267", "w268", "w269",
            "w270", "w271", "w272", "w273", "w274", "w275", "w276", "w277", "w278", "w279", "w280", "w281", "w282", "w283", "w284",
            "w285", "w286", "w287", "w288", "w289", "w290", "w291", "w292", "w293", "w294", "w295", "w296", "w297", "w298", "w299",
            };
        }

        static Class<?> literal() { return Bar.class; }
    }

    public interface Probe {
        String run(int k);
    }

    // Defined by a loader that cannot find Gone.  The handler must see the
    // store made before the literal raised, and not the one after it.
    public static class GoneUser implements Probe {
        public String run(int k) {
            if (k % 3 == 1)
                return "fine " + k;
            int step = k;
            try {
                step = 10 * k + 7;
                Class<?> c = Gone.class;
                step = -1;
                return "gone " + c.getName() + " " + step;
            } catch (NoClassDefFoundError e) {
                if (k >= 5)
                    throw e;
                return "caught at step " + step;
            }
        }
    }

    public static class Gone { }

    static String dir;

    static class Refusing extends ClassLoader {
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (name.equals("ClassLits$Gone"))
                throw new ClassNotFoundException(name);
            if (!name.equals("ClassLits$GoneUser"))
                return super.loadClass(name, resolve);
            Class<?> c = findLoadedClass(name);
            if (c != null)
                return c;
            byte[] b = bytesOf(name);
            return defineClass(name, b, 0, b.length);
        }
    }

    // The class file of a nested class, from the class path's first entry.
    static byte[] bytesOf(String name) throws ClassNotFoundException {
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

    static void missing() throws Exception {
        Probe p = (Probe) new Refusing().loadClass("ClassLits$GoneUser").newInstance();
        for (int k = 0; k < 7; k++) {
            try {
                System.out.println(p.run(k));
            } catch (NoClassDefFoundError e) {
                System.out.println(k + ": " + e.getClass().getName());
            }
        }
    }

    static int copies(int rounds) {
        String[] names = {"a", "b", "c"};
        Object[] objects = {"x", Integer.valueOf(1), null};
        int sum = 0;
        for (int r = 0; r < rounds; r++) {
            String[] more = Arrays.copyOf(names, 2 + r % 3);
            Object[] fewer = Arrays.copyOf(objects, 2);
            Object[] widened = Arrays.copyOf(names, 4, Object[].class);
            sum += more.length + fewer.length + (more.getClass() == String[].class ? 100 : 0)
                   + (fewer.getClass() == Object[].class ? 1000 : 0) + (widened.getClass() == Object[].class ? 10000 : 0);
            Object[] store = more;
            try {
                store[0] = fewer[1];
                sum += 1000000;
            } catch (ArrayStoreException e) {
                sum += 1;
            }
        }
        return sum;
    }

    public static void main(String[] args) throws Exception {
        dir = System.getProperty("java.class.path");
        int colon = dir.indexOf(':');
        if (colon >= 0)
            dir = dir.substring(0, colon);

        log.append("before ");
        Class<?> c = lazy();
        log.append(c.getName()).append(' ');
        System.out.println(log);
        System.out.println("touched " + Lazy.touched + ": " + log);
        System.out.println("same lazy " + (lazy() == c));

        System.out.println(foo().getName() + " " + intArray().getName() + " " + stringMatrix().getName());
        System.out.println("identities " + identities(new Foo()) + " " + identities(new Bar()));
        System.out.println(asObject(0));
        System.out.println(asObject(1));
        System.out.println("wide " + Wide.words().length + " " + Wide.literal().getName() + " "
                           + (Wide.literal() == new Bar().getClass()));
        missing();

        int hits = 0;
        for (int i = 0; i < 3000; i++) {
            Object o = i % 3 == 0 ? new Bar() : new Foo();
            if (o.getClass() == Foo.class)
                hits++;
            if (identities(o) != (i % 3 == 0 ? 61 : 63))
                hits += 1000000;
        }
        System.out.println("loop " + hits);
        System.out.println("copies " + copies(1) + " " + copies(50));
    }
}
