// Exceptions thrown and caught inside loops of methods with large frames,
// locals of every type live across the handlers.  At a handler's head the
// thrown object arrives in eax; a frame this large puts the try-region word
// beyond an 8-bit displacement, and its store once borrowed eax before the
// catch took the object (a preallocated exception thrown three times was
// never `== shared`, the catch variable held -1).  The cases: the same
// object thrown and compared with locals, thrown by a callee, rethrown by an
// inner handler and by a callee's handler, raised by the run time (index,
// divide, null, cast) and by a throw of a fresh object; after each loop
// every local must hold what the interpreter computes.
public class CatchLoopLocals {
    static class Boom extends RuntimeException {
        final int id;
        Boom(int id) { super("boom" + id); this.id = id; }
    }

    static int sink;
    static StringBuilder out = new StringBuilder();

    static void thrower(Throwable t) throws Throwable { throw t; }

    // Catches, records and throws the object on.
    static void relay(RuntimeException e, int[] log) {
        try {
            throw e;
        } catch (RuntimeException r) {
            log[0] += r == e ? 1 : 100;
            throw r;
        }
    }

    // Padding: enough straight-line arithmetic that the locals below stay
    // in the frame (the repro needed it alongside the many locals).
    static int churn(int w) {
        return w * 3 + (w ^ 5) - (w << 2) + w * w * 7 + (w | 9) + (w & 3) - w / 3 + 11 * w;
    }

    static String same() {
        long p1 = sink, p2 = sink + 1, p3 = sink + 2, p4 = sink + 3;
        double d1 = 0.5, d2 = 1.5, d3 = 2.5;
        int w = sink;
        sink += churn(w) + churn(w + 1);
        Boom shared = new Boom(1);
        Boom other = new Boom(2);
        RuntimeException last = null;
        int same = 0, isOther = 0, caught = 0;
        for (int i = 0; i < 3; i++) {
            try {
                throw shared;
            } catch (Boom e) {
                if (e == shared) same++;
                if (e == other) isOther++;
                last = e;
                caught += e.id;
            }
        }
        for (int i = 0; i < 4; i++) {
            try {
                thrower((i & 1) == 0 ? shared : other);
            } catch (Boom e) {
                if (e == shared) same += 10;
                if (e == other) isOther += 10;
            } catch (Throwable t) {
                caught += 1000;
            }
        }
        return "same " + same + " other " + isOther + " caught " + caught + " last " + (last == shared) + " "
            + (p1 + p2 + p3 + p4) + " " + (d1 + d2 + d3);
    }

    static String typed(int n) {
        int i1 = 1, i2 = 2, i3 = 3;
        long l1 = 10L, l2 = 1L << 40, l3 = -7L;
        float f1 = 0.25f, f2 = 3.5f;
        double d1 = 0.125, d2 = 1e10, d3 = -2.0;
        Object o1 = "x", o2 = null;
        int[] arr = new int[3];
        Boom b = new Boom(7);
        sink += churn(n);
        for (int k = 0; k < n; k++) {
            try {
                i1 += k;
                l1 = l1 * 3 + k;
                f1 += 0.5f;
                d1 *= 2.0;
                o2 = o1;
                switch (k % 5) {
                case 0: arr[k + 3] = 1; break;
                case 1: i2 = i3 / (k - k); break;
                case 2: o1 = ((String) o2).length() > 0 ? null : o1; o1.hashCode(); break;
                case 3: throw b;
                default: o1 = (String) (Object) Integer.valueOf(k); break;
                }
                i3 += 100;
            } catch (ArrayIndexOutOfBoundsException e) {
                i2 += 1; l2 += k; d2 -= 1.0;
            } catch (ArithmeticException e) {
                i3 -= 1; l3 *= 2; f2 *= 2.0f;
            } catch (NullPointerException e) {
                o1 = "y" + k; d3 += i1;
            } catch (Boom e) {
                if (e == b) { l1 ^= 0xFFL; i2 += e.id; }
                o2 = e;
            } catch (ClassCastException e) {
                o1 = "z"; f1 -= 1.0f;
            }
        }
        return i1 + " " + i2 + " " + i3 + " " + l1 + " " + l2 + " " + l3 + " " + f1 + " " + f2 + " " + d1 + " " + d2
            + " " + d3 + " " + o1 + " " + (o2 == b) + " " + arr[0];
    }

    static String rethrown() {
        long a = 3, c = 5;
        double x = 2.5, y = -1.25;
        int hits = 0, wrong = 0, relayed = 0;
        int[] log = new int[1];
        Boom first = new Boom(3);
        IllegalStateException second = new IllegalStateException("second");
        RuntimeException[] objs = { first, second, first };
        sink += churn(hits) ^ churn(wrong + 2);
        for (int i = 0; i < 6; i++) {
            RuntimeException want = objs[i % 3];
            try {
                try {
                    a += i;
                    throw want;
                } catch (Boom e) {
                    x += e.id;
                    if (e != want) wrong++;
                    throw e;
                }
            } catch (RuntimeException e) {
                if (e == want) hits++; else wrong++;
                if (e == first) c += 2; else y *= 2;
            }
            try {
                relay(want, log);
            } catch (RuntimeException e) {
                if (e == want) relayed++; else wrong++;
            }
        }
        return "hits " + hits + " relayed " + relayed + " wrong " + wrong + " log " + log[0] + " " + a + " " + c + " "
            + x + " " + y;
    }

    // A fresh object thrown in each iteration, kept in a local beyond its
    // handler and compared with the next one.
    static String fresh() {
        long s1 = 1, s2 = 2, s3 = 3, s4 = 4;
        double t1 = 0.5, t2 = 0.75;
        sink += churn(sink);
        Boom prev = null;
        int distinct = 0, ids = 0;
        for (int i = 0; i < 5; i++) {
            Boom mine = new Boom(i + 10);
            try {
                s1 += s2;
                if (i >= 0) throw mine;
                s3 = 0;
            } catch (Boom e) {
                if (e == mine && e != prev) distinct++;
                ids += e.id;
                prev = e;
                s4 += s1;
                t1 += t2;
            }
        }
        return "distinct " + distinct + " ids " + ids + " " + s1 + " " + s2 + " " + s3 + " " + s4 + " " + t1 + " " + t2;
    }

    public static void main(String[] args) {
        for (int r = 0; r < 2; r++) {
            System.out.println(same());
            System.out.println(typed(11));
            System.out.println(rethrown());
            System.out.println(fresh());
        }
    }
}
