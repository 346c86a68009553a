package java.lang;

/**
 * Class loaders.  The bootstrap loader (null) loads the library and the
 * class path; getSystemClassLoader() returns a singleton that asks it.  A
 * user loader defines classes from bytes with defineClass; the VM resolves
 * the names a class refers to through that class's defining loader by
 * calling its loadClass(String).  loadClass delegates to the parent (the
 * bootstrap loader when the parent is null) and then calls findClass.
 */
public abstract class ClassLoader {
    private final ClassLoader parent;

    private static ClassLoader systemLoader;

    protected ClassLoader() {
        this(getSystemClassLoader());
    }

    protected ClassLoader(ClassLoader parent) {
        this.parent = parent;
    }

    /**
     * The loader of the class that called the method that calls this one
     * (null for the bootstrap loader).  Compiled code replaces the call by
     * the calling method's loader constant.
     */
    static native ClassLoader getCallerClassLoader();

    /** The class `name` that this loader defined or initiated, or null. */
    private native Class<?> findLoadedClass0(String name);

    /** The bootstrap loader's class `name`, or null when it has none. */
    private static native Class<?> findBootstrapClass0(String name);

    private native Class<?> defineClass0(String name, byte[] b, int off, int len);

    public final ClassLoader getParent() {
        return parent;
    }

    public static ClassLoader getSystemClassLoader() {
        synchronized (ClassLoader.class) {
            if (systemLoader == null) {
                systemLoader = new SystemLoader();
            }
            return systemLoader;
        }
    }

    public Class<?> loadClass(String name) throws ClassNotFoundException {
        return loadClass(name, false);
    }

    protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
        synchronized (this) {
            Class<?> c = findLoadedClass(name);
            if (c == null) {
                if (parent != null) {
                    try {
                        c = parent.loadClass(name, false);
                    } catch (ClassNotFoundException e) {
                        // not the parent's: ours to find
                    }
                } else {
                    c = findBootstrapClass0(name);
                }
                if (c == null) {
                    c = findClass(name);
                }
            }
            if (resolve) {
                resolveClass(c);
            }
            return c;
        }
    }

    protected Class<?> findClass(String name) throws ClassNotFoundException {
        throw new ClassNotFoundException(name);
    }

    protected final Class<?> findLoadedClass(String name) {
        if (name == null) {
            return null;
        }
        return findLoadedClass0(name);
    }

    protected final Class<?> findSystemClass(String name) throws ClassNotFoundException {
        return getSystemClassLoader().loadClass(name);
    }

    protected final Class<?> defineClass(String name, byte[] b, int off, int len) throws ClassFormatError {
        if (b == null) {
            throw new NullPointerException();
        }
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        return defineClass0(name, b, off, len);
    }

    @Deprecated
    protected final Class<?> defineClass(byte[] b, int off, int len) throws ClassFormatError {
        return defineClass(null, b, off, len);
    }

    /** Linking is done when a class is defined. */
    protected final void resolveClass(Class<?> c) {
        if (c == null) {
            throw new NullPointerException();
        }
    }

    /** The system loader: everything comes from the bootstrap path. */
    private static final class SystemLoader extends ClassLoader {
        SystemLoader() {
            super(null);
        }

        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            return Class.forName0(name, false, null);
        }
    }
}
