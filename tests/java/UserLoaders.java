// Class loaders written in Java: classes defined from class-file bytes read
// from the class path directory, resolution of their references through
// their defining loader, catches in loader-defined classes, bad input to
// defineClass, and unloading once the loader and everything of it is
// dropped (seen through weak global references, taken by a native).
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;

public class UserLoaders {
    public interface Task {
        long run(int n);
        String where();
    }

    // Defined by the test loaders: its helper and its exception class come
    // through the same loader.
    public static class Plugin implements Task {
        static int instances;

        public Plugin() {
            instances++;
        }

        public long run(int n) {
            long s = 0;
            for (int i = 0; i < n; i++) {
                s += PluginHelper.step(i);
                try {
                    if (i % 97 == 0)
                        throw new PluginFailure(i);
                    if (i % 89 == 0)
                        s += 10 / (i - i);
                } catch (PluginFailure f) {
                    s += f.code;
                } catch (ArithmeticException e) {
                    s -= 1;
                }
            }
            return s;
        }

        public String where() {
            try {
                Class<?> h = Class.forName("UserLoaders$PluginHelper");
                return instances + " " + (h.getClassLoader() == getClass().getClassLoader())
                    + " " + (PluginHelper.class == h);
            } catch (ClassNotFoundException e) {
                return "missing " + e.getMessage();
            }
        }
    }

    public static class PluginHelper {
        static int step(int i) {
            return (i * 7) % 13;
        }
    }

    public static class PluginFailure extends RuntimeException {
        final int code;

        PluginFailure(int code) {
            this.code = code;
        }
    }

    public static class CycleA extends CycleB {}
    public static class CycleB extends CycleC {}
    public static class CycleC {}

    // Child-first for the names it owns, delegation for the rest.
    static class DirLoader extends ClassLoader {
        final String dir;
        final String[] mine;

        DirLoader(String dir, String[] mine) {
            this.dir = dir;
            this.mine = mine;
        }

        boolean owns(String name) {
            for (String m : mine)
                if (m.equals(name))
                    return true;
            return false;
        }

        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (!owns(name))
                return super.loadClass(name, resolve);
            Class<?> c = findLoadedClass(name);
            return c != null ? c : findClass(name);
        }

        protected Class<?> findClass(String name) throws ClassNotFoundException {
            byte[] b = bytesOf(dir, name);
            if (b == null)
                throw new ClassNotFoundException(name);
            return defineClass(name, b, 0, b.length);
        }

        Class<?> define(String name, byte[] b) {
            return defineClass(name, b, 0, b.length);
        }
    }

    // Serves CycleB with CycleA as its superclass: A -> B -> A.
    static class CycleLoader extends DirLoader {
        CycleLoader(String dir) {
            super(dir, new String[] {"UserLoaders$CycleA", "UserLoaders$CycleB"});
        }

        protected Class<?> findClass(String name) throws ClassNotFoundException {
            byte[] b = bytesOf(dir, name);
            if (name.equals("UserLoaders$CycleB")) {
                byte[] from = "UserLoaders$CycleC".getBytes();
                for (int i = 0; i + from.length <= b.length; i++) {
                    int k = 0;
                    while (k < from.length && b[i + k] == from[k])
                        k++;
                    if (k == from.length)
                        b[i + k - 1] = 'A';
                }
            }
            return defineClass(name, b, 0, b.length);
        }
    }

    static byte[] bytesOf(String dir, String name) {
        File f = new File(dir, name.replace('.', '/') + ".class");
        try {
            FileInputStream in = new FileInputStream(f);
            byte[] b = new byte[(int) f.length()];
            int n = 0;
            while (n < b.length) {
                int r = in.read(b, n, b.length - n);
                if (r < 0)
                    break;
                n += r;
            }
            in.close();
            return b;
        } catch (IOException e) {
            return null;
        }
    }

    static native void watch(Object a, Object b);
    static native int watchedAlive();

    static final String[] OWNED = {"UserLoaders$Plugin", "UserLoaders$PluginHelper", "UserLoaders$PluginFailure"};
    static String dir;

    static String errorName(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    // Everything that needs a loader; nothing of it outlives the call but
    // the weak references and the printed lines.
    static void useLoaders() throws Exception {
        DirLoader a = new DirLoader(dir, OWNED);
        DirLoader b = new DirLoader(dir, OWNED);
        Class<?> pa = a.loadClass("UserLoaders$Plugin");
        Class<?> pb = Class.forName("UserLoaders$Plugin", false, b);
        System.out.println("loaders: " + (pa.getClassLoader() == a) + " " + (pb.getClassLoader() == b)
                           + " " + (pa != pb) + " " + (pa != Plugin.class) + " " + (Plugin.class.getClassLoader() == null)
                           + " " + (a.getParent() == ClassLoader.getSystemClassLoader()));
        System.out.println("same name: " + pa.getName() + " " + pa.getName().equals(pb.getName())
                           + " " + (a.loadClass("UserLoaders$Plugin") == pa) + " " + (Task.class == a.loadClass("UserLoaders$Task")));

        Task ta = (Task) pa.newInstance();
        Task tb = (Task) pb.newInstance();
        pa.newInstance();
        long sa = drive(ta, 200), sb = drive(tb, 100);
        System.out.println("runs: " + sa + " " + sb + " " + new Plugin().run(200) * 300);
        System.out.println("where: " + ta.where() + " / " + tb.where() + " / " + new Plugin().where());
        System.out.println("plugin instance of Plugin: " + (ta instanceof Plugin));
        try {
            Object o = ta;
            Plugin p = (Plugin) o;
            System.out.println("cast: no error " + p);
        } catch (ClassCastException e) {
            System.out.println("cast: ClassCastException");
        }

        // Bad input.
        byte[] good = bytesOf(dir, "UserLoaders$PluginHelper");
        byte[][] bad = {
            new byte[0],
            {(byte) 0xCA, (byte) 0xFE, (byte) 0xBA, (byte) 0xBE, 0, 0},
            java.util.Arrays.copyOf(good, good.length / 2),
            java.util.Arrays.copyOf(good, good.length),
        };
        bad[3][0] = 0x12;
        for (byte[] bytes : bad) {
            try {
                new DirLoader(dir, OWNED).define(null, bytes);
                System.out.println("bad bytes: defined");
            } catch (ClassFormatError e) {
                System.out.println("bad bytes: ClassFormatError");
            }
        }
        try {
            new DirLoader(dir, OWNED).define("UserLoaders$Other", good);
            System.out.println("wrong name: defined");
        } catch (NoClassDefFoundError e) {
            System.out.println("wrong name: NoClassDefFoundError");
        }
        try {
            a.define("UserLoaders$PluginHelper", good);
            System.out.println("duplicate: defined");
        } catch (LinkageError e) {
            System.out.println("duplicate: " + errorName(e));
        }
        try {
            new DirLoader(dir, OWNED).define("UserLoaders$Plugin", java.util.Arrays.copyOf(good, good.length));
            System.out.println("name mismatch: defined");
        } catch (NoClassDefFoundError e) {
            System.out.println("name mismatch: NoClassDefFoundError");
        }
        try {
            a.loadClass("UserLoaders$NoSuchPlugin");
        } catch (ClassNotFoundException e) {
            System.out.println("missing: " + e.getMessage());
        }
        try {
            new CycleLoader(dir).loadClass("UserLoaders$CycleA");
            System.out.println("cycle: defined");
        } catch (ClassCircularityError e) {
            System.out.println("cycle: ClassCircularityError " + e.getMessage());
        }
        watch(pa, a);
    }

    // One hot call site for the plugins of every loader, before and after
    // unloading.
    static long drive(Task t, int n) {
        long s = 0;
        for (int round = 0; round < 300; round++)
            s += t.run(n);
        return s;
    }

    static String secondLoader() throws Exception {
        DirLoader c = new DirLoader(dir, OWNED);
        Task t = (Task) c.loadClass("UserLoaders$Plugin").newInstance();
        return drive(t, 200) + " " + t.where();
    }

    static long churn() {
        long s = 0;
        for (int i = 0; i < 20000; i++) {
            int[] x = new int[16 + i % 50];
            s += x.length;
        }
        return s;
    }

    public static void main(String[] args) throws Exception {
        System.loadLibrary("orvajni");
        dir = System.getProperty("java.class.path");
        int colon = dir.indexOf(':');
        if (colon >= 0)
            dir = dir.substring(0, colon);
        useLoaders();
        System.out.println("before collection: " + watchedAlive());
        for (int i = 0; i < 4; i++) {
            churn();
            System.gc();
        }
        System.out.println("after collection: " + watchedAlive());
        System.out.println("new loader after unloading: " + secondLoader());
        // The program goes on; the bootstrap's own Plugin is untouched.
        System.out.println("still running: " + new Plugin().run(50) + " " + Plugin.instances);
    }
}
