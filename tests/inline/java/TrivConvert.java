// Fixture of the trivial-expansion tests: getters that convert the field
// they read (aload_0; getfield; conversion; return), private so that the
// static callers bind them directly.
public class TrivConvert {
    int intField;
    float floatField;
    long longField;
    double doubleField;

    static TrivConvert last;    // keeps the object made for a test alive

    static TrivConvert make(int seed) {
        TrivConvert t = new TrivConvert();
        t.intField = seed;
        t.floatField = seed * 0.75f + 0.3f;
        t.longField = seed * 3000000007L + 11;
        t.doubleField = seed / 3.0 + 1e-9;
        last = t;
        return t;
    }

    private long widen() { return (long) intField; }
    private double toDouble() { return (double) floatField; }
    private int narrow() { return (int) longField; }
    private float longToFloat() { return (float) longField; }
    private int truncate() { return (int) doubleField; }
    private synchronized float locked() { return (float) doubleField; }

    static long callWiden(TrivConvert t) { return t.widen(); }
    static double callToDouble(TrivConvert t) { return t.toDouble(); }
    static int callNarrow(TrivConvert t) { return t.narrow(); }
    static float callLongToFloat(TrivConvert t) { return t.longToFloat(); }
    static int callTruncate(TrivConvert t) { return t.truncate(); }
    static float callLocked(TrivConvert t) { return t.locked(); }
    // Two expansions in one method: each needs a temporary of its own.
    static double callBoth(TrivConvert t) { return t.widen() - t.toDouble() * t.narrow(); }
}
