// DeadRaise: work whose result nobody reads but that may raise must still
// raise: int and long division and remainder by zero, array element loads
// out of bounds, field loads through null, casts that fail, the length of
// a null array and arrays of negative size, in straight code and in the
// `for` and `do` loops javac writes (there the failing value comes only
// after some iterations).  Next to them loops whose dead divisions have a
// nonzero constant divisor: nothing there can raise, so they may go.
// Each case runs behind an interface, so that each compiles on its own; it
// is warmed up with arguments that do not raise, then called with one that
// does.
public class DeadRaise {
    interface Case { int run(int n); }

    static final class Holder {
        int f;
        long g;
        Holder(int v) { f = v; g = v; }
    }

    static final int[] SIX = new int[6];
    static final Holder[] HOLDERS = { new Holder(1), new Holder(2), new Holder(3), new Holder(4), new Holder(5),
                                      null, new Holder(7), new Holder(8), new Holder(9) };
    static final Object[] OBJECTS = { "a", "b", "c", "d", "e", Integer.valueOf(6), "g", "h", "i" };
    static final int[][] ROWS = { SIX, SIX, SIX, SIX, SIX, null, SIX, SIX, SIX };
    static final Holder ONE = new Holder(1);

    // Raise in a loop once i reaches 5 (n = 9 gets there, n <= 5 does not).
    static final class IntDivFor implements Case {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++)
                s += 1000 / (i - 5);
            return n;
        }
    }
    static final class IntRemDo implements Case {
        public int run(int n) {
            int i = 0, s = 0;
            do {
                s += 1000 % (i - 5);
                i++;
            } while (i < n);
            return n;
        }
    }
    static final class LongDivDo implements Case {
        public int run(int n) {
            int i = 0;
            long s = 0;
            do {
                s += 1000L / (i - 5L);
                i++;
            } while (i < n);
            return n;
        }
    }
    static final class LongRemFor implements Case {
        public int run(int n) {
            long s = 0;
            for (int i = 0; i < n; i++)
                s += 1000L % (long) (i - 5);
            return n;
        }
    }
    static final class ArrayLoadFor implements Case {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n + 1; i++)
                s += SIX[i];
            return n;
        }
    }
    static final class ArrayLoadDo implements Case {
        public int run(int n) {
            int[] a = SIX;
            int i = 5, s = 0;
            do {
                s += a[i];
                i--;
            } while (i > 5 - n);
            return n;
        }
    }
    static final class FieldNullFor implements Case {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++) {
                Holder h = HOLDERS[i];
                s += h.f;
            }
            return n;
        }
    }
    static final class LongFieldNullDo implements Case {
        public int run(int n) {
            int i = 0;
            long s = 0;
            do {
                Holder h = HOLDERS[i];
                s += h.g;
                i++;
            } while (i < n);
            return n;
        }
    }
    static final class CastFor implements Case {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++) {
                String t = (String) OBJECTS[i];
                s++;
            }
            return n;
        }
    }
    static final class LengthNullFor implements Case {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++)
                s += ROWS[i].length;
            return n;
        }
    }
    static final class NewNegativeDo implements Case {
        public int run(int n) {
            int i = 0;
            do {
                int[] t = new int[4 - i];
                i++;
            } while (i < n);
            return n;
        }
    }

    // Raise in straight code when n is 9.
    static final class IntDivStraight implements Case {
        public int run(int n) {
            int q = 1000 / (n - 9);
            return n;
        }
    }
    static final class IntRemStraight implements Case {
        public int run(int n) {
            int r = n % (9 - n);
            return n;
        }
    }
    static final class LongDivStraight implements Case {
        public int run(int n) {
            long q = 1000L / (long) (n - 9);
            return n;
        }
    }
    static final class LongRemStraight implements Case {
        public int run(int n) {
            long r = (long) n % (9L - n);
            return n;
        }
    }
    static final class ArrayLoadStraight implements Case {
        public int run(int n) {
            int v = SIX[n - 3];
            return n;
        }
    }
    static final class FieldNullStraight implements Case {
        public int run(int n) {
            Holder h = n == 9 ? null : ONE;
            int v = h.f;
            return n;
        }
    }
    static final class CastStraight implements Case {
        public int run(int n) {
            Object o = n == 9 ? (Object) Integer.valueOf(n) : "s";
            String t = (String) o;
            return n;
        }
    }
    static final class LengthNullStraight implements Case {
        public int run(int n) {
            int[] a = n == 9 ? null : SIX;
            int l = a.length;
            return n;
        }
    }
    static final class NewNegativeStraight implements Case {
        public int run(int n) {
            long[] t = new long[8 - n];
            return n;
        }
    }

    // Nothing raises: a nonzero constant divisor.
    static final class ConstIntDivFor implements Case {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++)
                s += i / 7;
            return n;
        }
    }
    static final class ConstIntRemDo implements Case {
        public int run(int n) {
            int i = 0, s = 0;
            do {
                s += i % -3;
                i++;
            } while (i < n);
            return n;
        }
    }
    static final class ConstLongDivFor implements Case {
        public int run(int n) {
            long s = 0;
            for (int i = 0; i < n; i++)
                s += (long) i / 5L;
            return n;
        }
    }

    public static void main(String[] args) {
        Case[] cases = { new IntDivFor(), new IntRemDo(), new LongDivDo(), new LongRemFor(), new ArrayLoadFor(),
                         new ArrayLoadDo(), new FieldNullFor(), new LongFieldNullDo(), new CastFor(),
                         new LengthNullFor(), new NewNegativeDo(), new IntDivStraight(), new IntRemStraight(),
                         new LongDivStraight(), new LongRemStraight(), new ArrayLoadStraight(),
                         new FieldNullStraight(), new CastStraight(), new LengthNullStraight(),
                         new NewNegativeStraight(), new ConstIntDivFor(), new ConstIntRemDo(),
                         new ConstLongDivFor() };
        for (Case c : cases) {
            String name = c.getClass().getName();
            long t = 0;
            for (int k = 0; k < 3000; k++)
                t += c.run(3 + k % 3);
            try {
                t += c.run(9);
                System.out.println(name + " " + t + " no exception");
            } catch (ArithmeticException e) {
                System.out.println(name + " " + t + " ArithmeticException " + e.getMessage());
            } catch (RuntimeException e) {
                System.out.println(name + " " + t + " " + e.getClass().getName());
            }
        }
    }
}
