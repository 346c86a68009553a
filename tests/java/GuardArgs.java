// GuardArgs: virtual calls with a single target inlined behind the class
// hierarchy's guard, with arguments evaluated in each path of the guard
// (few argument instructions after the receiver) or once before it (many).
// The callees write their parameters (the caller's locals must keep their
// values) or only read them; the arguments have side effects that must
// happen once, before a null receiver raises, on the inlined path and on
// the call path taken after an override is loaded; edge values of each
// type pass through unchanged.
public class GuardArgs {
    static void p(String s) { System.out.println(s); }

    static class Acc {
        long total;
        int calls;

        // Writes its parameters.
        int scale(int x, int k) {
            x = x * k;
            k = -k;
            calls++;
            return x + k;
        }

        // Reads them only.
        long sum(int a, long b, double c) {
            calls++;
            total += a + b;
            return total + (long) c;
        }

        double mix(float f, double d) {
            d = d * 2;
            return f + d;
        }

        int many(int a, int b, int c, int d, int e, int f, int g, int h) {
            return a - b + c - d + e - f + g - h;
        }
    }

    static class Loud extends Acc {
        int scale(int x, int k) { return 1000000 + x + k; }
        long sum(int a, long b, double c) { return -1; }
    }

    static int ticks;
    static int tick(int v) { ticks++; return v; }

    // Few quadruples after the receiver: the arguments are evaluated in each
    // path.  The callee writes its parameters; x and k stay.
    static int scales(Acc a, int n) {
        int s = 0, k = 3;
        for (int x = -n; x < n; x++) {
            s += a.scale(x, k);
            s += x * 7 + k;
        }
        return s;
    }

    static long sums(Acc a, int n, long b) {
        long s = 0;
        for (int i = 0; i < n; i++)
            s ^= a.sum(i, b, 0.5);
        return s;
    }

    // Many argument quadruples: evaluated once, before the guard.
    static int manys(Acc a, int[] v, int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += a.many(v[0] + i, v[1] * i, v[2] - i, v[3] ^ i, v[4] | i, v[5] & i, v[6] + 1, v[7] - 1);
        return s;
    }

    // Side effects in the arguments: once per call, also when the receiver
    // is null (they happen before the NullPointerException).
    static int effects(Acc a, int n) {
        int s = 0, i = 0;
        while (i < n) {
            s += a.scale(tick(i), i++);
        }
        return s;
    }

    static String edges(Acc a) {
        StringBuilder sb = new StringBuilder();
        int[] ints = {Integer.MIN_VALUE, -1, 0, 1, Integer.MAX_VALUE};
        for (int x : ints)
            sb.append(a.scale(x, -1)).append(' ');
        sb.append(a.sum(Integer.MIN_VALUE, Long.MIN_VALUE, Double.NaN)).append(' ');
        sb.append(a.sum(Integer.MAX_VALUE, Long.MAX_VALUE, -0.0)).append(' ');
        sb.append(a.mix(Float.NaN, 1.0)).append(' ');
        sb.append(a.mix(-0.0f, -0.0)).append(' ');
        sb.append(a.mix(Float.MAX_VALUE, Double.MAX_VALUE)).append(' ');
        sb.append(a.mix(Float.MIN_VALUE, -Double.MIN_VALUE));
        return sb.toString();
    }

    public static void main(String[] args) {
        Acc a = new Acc();
        int[] v = {1, 2, 3, 4, 5, 6, 7, 8};
        long r = 0;
        for (int round = 0; round < 60; round++) {
            r += scales(a, 20);
            r += sums(a, 20, round);
            r += manys(a, v, 20);
            r += effects(a, 20);
        }
        p("warm " + r + " " + a.calls + " " + a.total + " ticks " + ticks);
        p("edges " + edges(a));
        for (int round = 0; round < 60; round++)
            edges(a);
        p("edges " + edges(a));

        ticks = 0;
        try {
            effects(null, 5);
        } catch (NullPointerException e) {
            p("null receiver after " + ticks + " argument");
        }

        // An override loaded: the guards send the calls down the call path,
        // which evaluates the arguments once.
        Acc loud = new Loud();
        ticks = 0;
        p("loud " + scales(loud, 20) + " " + sums(loud, 20, 5) + " " + manys(loud, v, 20) + " " + effects(loud, 20)
          + " ticks " + ticks);
        ticks = 0;
        p("plain " + scales(a, 20) + " " + sums(a, 20, 5) + " " + manys(a, v, 20) + " " + effects(a, 20)
          + " ticks " + ticks);
        p("edges " + edges(a));
    }
}
