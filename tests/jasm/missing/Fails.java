// Its static initializer throws: the first use raises ExceptionInInitializerError, every later one NoClassDefFoundError.
public class Fails {
    static int x = 4;
    int y = 5;
    static { if (x == 4) throw new RuntimeException("init"); }
    static int f() { return 1; }
    int v() { return 2; }
}
