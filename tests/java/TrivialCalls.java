// Calls of one-idiom methods (empty, constant, getter, setter, static field
// read and write, each static and instance, some synchronized) in compiled
// loops, then the instance ones on a null receiver: the exception must be
// raised where the interpreter raises it, with the same trace.
public class TrivialCalls {
    static int counter;
    static long stamp = 7L;
    static double ratio = 0.5;
    static final int LIMIT = 12;
    static Object last;

    int value;
    long wide;
    float weight;
    double dbl;
    String name = "t";
    TrivialCalls next;

    static void nothing() {}
    void alsoNothing() {}
    static synchronized void lockedNothing() {}
    static int zero() { return 0; }
    static int one() { return 1; }
    static int two() { return 2; }
    static Object none() { return null; }
    TrivialCalls self() { return this; }
    Object pass(Object o) { return o; }
    static String label() { return "label"; }
    static float half() { return 0.25f; }
    static int big() { return 100000; }
    static int count() { return counter; }
    static long stampOf() { return stamp; }
    static double ratioOf() { return ratio; }
    static int limit() { return LIMIT; }
    static Object lastOf() { return last; }
    static int otherClassField() { return Other.shared; }
    static void resetCounter() { counter = 0; }
    static void setLast(Object o) { last = o; }
    static void setStamp(long v) { stamp = v; }
    static void setRatio(double v) { ratio = v; }
    static synchronized int lockedCount() { return counter; }
    int value() { return value; }
    long wide() { return wide; }
    float weight() { return weight; }
    double dbl() { return dbl; }
    String name() { return name; }
    TrivialCalls next() { return next; }
    synchronized int lockedValue() { return value; }
    void setValue(int v) { value = v; }
    void setWide(long v) { wide = v; }
    void setWeight(float v) { weight = v; }
    void setDbl(double v) { dbl = v; }
    void setName(String s) { name = s; }
    void clearNext() { next = null; }
    void markOne() { value = 1; }
    synchronized void lockedSet(int v) { value = v; }
    private void hidden() {}
    private TrivialCalls me() { return this; }
    private Object first(Object a) { return a; }

    static class Other {
        static int shared = 41;
    }

    static long loop(TrivialCalls t, int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            nothing();
            t.alsoNothing();
            lockedNothing();
            acc += zero() + one() + two() + big() + limit() + (none() == null ? 3 : 0);
            acc += t.self() == t ? 5 : 0;
            acc += t.pass(t) == t ? 7 : 0;
            acc += label().length() + (int) (half() * 4);
            counter++;
            acc += count() + lockedCount() + stampOf() + (long) (ratioOf() * 2) + otherClassField();
            setLast(t);
            acc += lastOf() == t ? 1 : 0;
            setStamp(stampOf() + 1);
            setRatio(ratioOf());
            t.setValue(i);
            t.setWide(i * 3L);
            t.setWeight(i);
            t.setDbl(i / 2.0);
            t.setName(i % 2 == 0 ? "even" : "odd");
            acc += t.value() + t.wide() + (long) t.weight() + (long) (t.dbl() * 2) + t.name().length();
            t.lockedSet(t.lockedValue() + 1);
            acc += t.value;
            t.markOne();
            acc += t.value();
            t.clearNext();
            acc += t.next() == null ? 1 : 0;
            t.hidden();
            acc += t.me() == t ? 11 : 0;
            acc += t.first(t) == t ? 13 : 0;
        }
        return acc;
    }

    static void nullCalls(TrivialCalls t, int which) {
        switch (which) {
        case 0: t.alsoNothing(); break;
        case 1: System.out.println(t.value()); break;
        case 2: t.setValue(3); break;
        case 3: System.out.println(t.self()); break;
        case 4: t.lockedSet(2); break;
        case 5: System.out.println(t.wide()); break;
        case 6: t.markOne(); break;
        case 8: t.hidden(); break;
        case 9: System.out.println(t.me()); break;
        case 10: System.out.println(t.first("x")); break;
        default: t.setDbl(1.0); break;
        }
    }

    public static void main(String[] args) {
        TrivialCalls t = new TrivialCalls();
        long sum = 0;
        for (int round = 0; round < 300; round++)
            sum += loop(t, 10);
        System.out.println("sum " + sum + " counter " + counter + " stamp " + stamp + " value " + t.value);
        resetCounter();
        System.out.println("reset " + count());
        for (int round = 0; round < 2000; round++)
            nullCalls(t, 11 + (round & 7) * 0);
        for (int which = 0; which < 11; which++) {
            try {
                nullCalls(null, which);
                System.out.println("no exception " + which);
            } catch (NullPointerException e) {
                StackTraceElement[] st = e.getStackTrace();
                System.out.println("NPE " + which + " at " + (st.length > 0 ? st[0].getMethodName() : "?"));
            }
        }
    }
}
