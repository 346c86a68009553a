// Methods that call each other in a cycle (two, three, and through an
// instance method), entered from callers outside the cycle and from loops,
// one of them raising deep inside the cycle.  No member of a cycle may be
// inlined into another member; small helpers that are no members still are.
public class RecursionCycles {
    static int calls;

    static int dec(int n) { return n - 1; }

    static boolean even(int n) { return n == 0 || odd(dec(n)); }

    static boolean odd(int n) { return n != 0 && even(dec(n)); }

    // a -> b -> c -> a, each step adding its own weight.
    static int a(int n) { calls++; return n <= 0 ? 1 : 3 + b(n - 1); }

    static int b(int n) { return n <= 0 ? 2 : 5 * c(n - 1) % 1009; }

    static int c(int n) { return n <= 0 ? 3 : a(n - 2) + 7; }

    // Raises when n reaches the bad value, below several frames of the cycle.
    static int down(int[] bad, int n) { return n == 0 ? 0 : up(bad, n - 1) + 1; }

    static int up(int[] bad, int n) { return bad[n] + down(bad, n); }

    final int step;

    RecursionCycles(int step) { this.step = step; }

    // An instance method and a static one in a cycle.
    int walk(int n) { return n <= 0 ? step : RecursionCycles.back(this, n - step); }

    static int back(RecursionCycles r, int n) { return r.walk(n) + 1; }

    static int parity() {
        int odds = 0;
        for (int i = 0; i < 40; i++)
            if (odd(i))
                odds += i;
        return odds;
    }

    public static void main(String[] args) {
        for (int r = 0; r < 3; r++) {
            System.out.println("parity " + parity() + " " + even(17) + " " + odd(17) + " " + even(0));
            calls = 0;
            int s = 0;
            for (int i = 0; i < 12; i++)
                s += a(i) * (i + 1);
            System.out.println("cycle3 " + s + " " + calls + " " + b(9) + " " + c(10));
            int[] bad = new int[10];
            String line = "raise";
            for (int at = 0; at < 10; at += 3) {
                bad = new int[at + 1];
                try {
                    line += " " + down(bad, 12);
                } catch (ArrayIndexOutOfBoundsException e) {
                    line += " oob";
                }
            }
            bad = new int[20];
            line += " " + down(bad, 12);
            System.out.println(line);
            RecursionCycles w = new RecursionCycles(3);
            System.out.println("walk " + w.walk(20) + " " + new RecursionCycles(1).walk(7) + " " + w.walk(-1));
        }
    }
}
