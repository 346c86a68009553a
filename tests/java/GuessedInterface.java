// Interface calls whose interface has one implementing class whose method
// a subclass overrides (the subclass counts as a second implementor, so the
// calls stay calls), a second implementing class loaded after the callers
// compiled, a null receiver raising after the arguments, and the results
// of every receiver through the same compiled sites.
public class GuessedInterface {
    interface Scale {
        int apply(int x);
    }

    static class Twice implements Scale {
        int bias = 1;
        public int apply(int x) {
            int r = x * 2 + bias;
            return r > 1000 ? r - 1000 : r;
        }
    }

    static class Thrice extends Twice {
        public int apply(int x) { return x * 3; }
    }

    // Loaded after the callers compiled.
    static class Negate implements Scale {
        public int apply(int x) { return -x; }
    }

    static int run(Scale s, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += s.apply(i);
        return t;
    }

    static int divided(Scale s, int[] v) {
        return s.apply(v[1] / v[0]);
    }

    static String tryDivided(Scale s, int[] v) {
        try {
            return "ok " + divided(s, v);
        } catch (NullPointerException e) {
            return "null";
        } catch (ArithmeticException e) {
            return "divide";
        }
    }

    public static void main(String[] args) throws Exception {
        Scale two = new Twice(), three = new Thrice();
        int[] v = {3, 12}, zero = {0, 12};
        long warm = run(three, 3);
        for (int round = 0; round < 4000; round++)
            warm += run(two, 6) + divided(two, v) + (round % 100 == 0 ? divided(three, v) : 0);
        System.out.println("warm " + warm);
        System.out.println("thrice " + run(three, 6) + " " + divided(three, v));
        System.out.println(tryDivided(null, v) + " " + tryDivided(null, zero) + " " + tryDivided(two, v));
        Scale neg = (Scale) Class.forName("GuessedInterface$Negate").newInstance();
        System.out.println("negate " + run(neg, 6) + " " + divided(neg, v) + " twice " + run(two, 6));
        Scale[] all = {two, three, neg};
        long mixed = 0;
        for (int round = 0; round < 900; round++)
            mixed += run(all[round % 3], 4) + divided(all[(round + 1) % 3], v);
        System.out.println("mixed " + mixed);
        System.out.println(tryDivided(null, v) + " " + tryDivided(neg, zero));
    }
}
