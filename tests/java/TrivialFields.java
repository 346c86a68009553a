// One-idiom field getters and setters, called in compiled loops where the
// compiler replaces the call by the field access itself: every field type,
// static and instance (private, so the call is bound directly, and through
// super), setters storing an argument, 0, 1 or null, constants loaded from
// the pool (int, float, string).  A static accessor of another class's field
// must run that class's initializer at the first access and not before; an
// instance accessor on a null receiver must raise where the interpreter does.
public class TrivialFields {
    static class Lazy {
        static int seed = announce();
        static long wide = 40000000000L;
        static int announce() {
            System.out.println("Lazy initialized");
            return 17;
        }
    }

    static class Store {
        static int hits;
        static String tag;
    }

    static class Base {
        protected int level = 3;
        int level() { return level; }
        void level(int v) { level = v; }
    }

    static class Derived extends Base {
        int level() { return super.level() * 10; }
        void level(int v) { super.level(v + 1); }
    }

    static byte sb = -5;
    static char sc = 'q';
    static short ss = -300;
    static boolean sz;
    static long sj = -9000000000L;
    static float sf = 1.5f;
    static double sd = -2.25;
    static Object sa;
    static final long FINAL_WIDE = 123456789012L;

    byte b = 7;
    char c = 'c';
    short s = 1000;
    boolean z;
    int i = -1;
    long j = 5000000000L;
    float f = 0.5f;
    double d = 0.125;
    String a = "a";
    TrivialFields link;

    static byte sb() { return sb; }
    static char sc() { return sc; }
    static short ss() { return ss; }
    static boolean sz() { return sz; }
    static long sj() { return sj; }
    static float sf() { return sf; }
    static double sd() { return sd; }
    static Object sa() { return sa; }
    static long finalWide() { return FINAL_WIDE; }
    static int lazySeed() { return Lazy.seed; }
    static long lazyWide() { return Lazy.wide; }
    static void sb(byte v) { sb = v; }
    static void sc(char v) { sc = v; }
    static void ss(short v) { ss = v; }
    static void sz(boolean v) { sz = v; }
    static void sj(long v) { sj = v; }
    static void sf(float v) { sf = v; }
    static void sd(double v) { sd = v; }
    static void sa(Object v) { sa = v; }
    static void szTrue() { sz = true; }
    static void saNull() { sa = null; }
    static void hit(int v) { Store.hits = v; }
    static void tag(String v) { Store.tag = v; }
    static int negative() { return -70000; }
    static float third() { return 0.3333f; }
    static String word() { return "word"; }

    private byte b() { return b; }
    private char c() { return c; }
    private short s() { return s; }
    private boolean z() { return z; }
    private int i() { return i; }
    private long j() { return j; }
    private float f() { return f; }
    private double d() { return d; }
    private String a() { return a; }
    private TrivialFields link() { return link; }
    private void b(byte v) { b = v; }
    private void c(char v) { c = v; }
    private void s(short v) { s = v; }
    private void z(boolean v) { z = v; }
    private void i(int v) { i = v; }
    private void j(long v) { j = v; }
    private void f(float v) { f = v; }
    private void d(double v) { d = v; }
    private void a(String v) { a = v; }
    private void zTrue() { z = true; }
    private void iZero() { i = 0; }
    private void unlink() { link = null; }

    static long statics(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++) {
            sb((byte) (sb() + 1));
            sc((char) (sc() + 1));
            ss((short) (ss() - 7));
            sz(!sz());
            sj(sj() + k);
            sf(sf() * 1.25f);
            sd(sd() - 0.5);
            sa(sa() == null ? "x" : null);
            acc += sb() + sc() + ss() + (sz() ? 1 : 0) + sj() + (long) sf() + (long) sd() + (sa() == null ? 2 : 3);
            szTrue();
            saNull();
            acc += (sz() ? 5 : 0) + (sa() == null ? 7 : 0) + finalWide() + negative() + (long) (third() * 3000);
            acc += word().length();
            hit(k);
            tag(word());
            acc += Store.hits + Store.tag.length();
        }
        return acc;
    }

    static long lazies(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++)
            acc += lazySeed() + lazyWide() + k;
        return acc;
    }

    long instances(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++) {
            b((byte) (b() * 3));
            c((char) (c() + 2));
            s((short) (s() * 5));
            z(!z());
            i(i() - k);
            j(j() * 3);
            f(f() + 0.75f);
            d(d() * -1.5);
            a(a() + k);
            acc += b() + c() + s() + (z() ? 1 : 0) + i() + j() + (long) f() + (long) d() + a().length();
            zTrue();
            iZero();
            link = this;
            acc += (z() ? 11 : 0) + i() + (link() == this ? 13 : 0);
            unlink();
            acc += link() == null ? 17 : 0;
            if (a().length() > 40)
                a("a");
        }
        return acc;
    }

    static void nullCall(TrivialFields t, int which) {
        switch (which) {
        case 0: System.out.println(t.b()); break;
        case 1: System.out.println(t.j()); break;
        case 2: System.out.println(t.d()); break;
        case 3: System.out.println(t.a()); break;
        case 4: t.i(5); break;
        case 5: t.j(5L); break;
        case 6: t.d(5.0); break;
        case 7: t.zTrue(); break;
        default: t.unlink(); break;
        }
    }

    public static void main(String[] args) {
        System.out.println("start");
        long sum;
        // Store is initialised before the loops compile: a class initialisation
        // inside statics' loop meets an unrelated fault of the float code
        // without copy propagation.
        Store.hits = -1;
        sum = 0;
        for (int round = 0; round < 200; round++)
            sum += lazies(10);
        System.out.println("lazies " + sum);
        sum = 0;
        for (int round = 0; round < 200; round++)
            sum += statics(10);
        System.out.println("statics " + sum + " " + sb + " " + (int) sc + " " + ss + " " + sz + " " + sj + " " + sf
                           + " " + sd + " " + sa);
        TrivialFields t = new TrivialFields();
        sum = 0;
        for (int round = 0; round < 200; round++)
            sum += t.instances(10);
        System.out.println("instances " + sum + " " + t.b + " " + (int) t.c + " " + t.s + " " + t.z + " " + t.i
                           + " " + t.j + " " + t.f + " " + t.d + " " + t.a.length());
        Base base = new Derived();
        sum = 0;
        for (int round = 0; round < 2000; round++) {
            base.level(round & 15);
            sum += base.level();
        }
        System.out.println("super " + sum);
        for (int round = 0; round < 2000; round++)
            nullCall(t, 9);
        for (int which = 0; which < 9; which++) {
            try {
                nullCall(null, which);
                System.out.println("no exception " + which);
            } catch (NullPointerException e) {
                StackTraceElement[] st = e.getStackTrace();
                System.out.println("NPE " + which + " at " + (st.length > 0 ? st[0].getMethodName() : "?"));
            }
        }
    }
}
