// Virtual calls compiled without class-hierarchy analysis: the resolved
// method is inlined behind a compare of the receiver's method, and every
// receiver whose method differs (a subclass loaded after the compile, one
// known before) takes the call.  Also: a null receiver raises at the call
// after its arguments, an exception raised in the inlined body reaches the
// caller's handler, and its stack trace names the inlined method.
public class NoChaGuards {
    static class Acc {
        int total;
        int add(int x) {
            int r = total + x * 3;
            total = r & 0xFFFF;
            return r;
        }
        int check(int x) {
            if (x < 0)
                throw new IllegalArgumentException("negative " + x);
            return x + total;
        }
    }

    // Known when the callers compile, never passed to them before that.
    static class Known extends Acc {
        int add(int x) { return x - 1; }
    }

    // Loaded after the callers compiled.
    static class Late extends Acc {
        int add(int x) { return 1000 + x; }
        int check(int x) { return -x; }
    }

    static int sum(Acc a, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += a.add(i);
        return t;
    }

    // The argument is evaluated before a null receiver raises.
    static int argFirst(Acc a, int[] v) {
        return a.add(v[1] / v[0]);
    }

    static String checked(Acc a, int x) {
        try {
            return "ok " + a.check(x);
        } catch (IllegalArgumentException e) {
            StackTraceElement[] st = e.getStackTrace();
            return "caught " + e.getMessage() + " in " + st[0].getMethodName() + " from " + st[1].getMethodName();
        }
    }

    static String nullArg(Acc a, int[] v) {
        try {
            return "ok " + argFirst(a, v);
        } catch (NullPointerException e) {
            return "null";
        } catch (ArithmeticException e) {
            return "divide";
        }
    }

    public static void main(String[] args) throws Exception {
        Acc a = new Acc();
        int[] v = {2, 9}, zero = {0, 9};
        long warm = 0;
        for (int round = 0; round < 4000; round++) {
            warm += sum(a, 5) + argFirst(a, v);
            warm += checked(a, round & 7).length();
        }
        System.out.println("warm " + warm + " total " + a.total);
        System.out.println(checked(a, -3));
        System.out.println(nullArg(null, v) + " " + nullArg(null, zero) + " " + nullArg(a, v));
        Acc known = new Known();
        System.out.println("known " + sum(known, 5) + " " + argFirst(known, v));
        Acc late = (Acc) Class.forName("NoChaGuards$Late").newInstance();
        System.out.println("late " + sum(late, 5) + " " + argFirst(late, v) + " " + checked(late, -4));
        Acc[] all = {a, known, late};
        long mixed = 0;
        for (int round = 0; round < 900; round++)
            mixed += sum(all[round % 3], 3) + checked(all[round % 3], round % 5 - 1).length();
        System.out.println("mixed " + mixed);
    }
}
