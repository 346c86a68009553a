// Self-recursive methods: tail calls (static, void, on this and on another
// receiver, a shared return block), one accumulating operation in either
// operand order (+, -, *; int and long, wrapping), shapes that must stay
// calls (double, two calls, division, a call inside a loop, synchronized),
// and non-tail recursion that still overflows the stack.  Run with the
// argument "deep" it also recurses a million levels deep, which only the
// compiled loops survive (tests/tools/check_recursion_history.sh).
public class TailRecursion {
    static int steps;

    // ---- plain tail calls ----
    static int sumTo(int n, int acc) {
        if (n == 0) return acc;
        return sumTo(n - 1, acc + n);
    }

    static long sumLong(long n, long acc) {
        if (n == 0) return acc;
        return sumLong(n - 1, acc + n * n);
    }

    static double halve(double x, int n) {
        if (n == 0) return x;
        return halve(x / 3.0 + 0.1, n - 1);
    }

    static void countDown(int n) {
        if (n <= 0) return;
        steps++;
        countDown(n - 1);
    }

    // Arguments that read each other's parameters: every argument is
    // evaluated before any parameter changes.
    static int swapper(int a, int b, int n) {
        if (n == 0) return a * 1000 + b;
        return swapper(b, a + b, n - 1);
    }

    static String joinDigits(int n, String acc) {
        if (n == 0) return acc;
        return joinDigits(n / 10, (n % 10) + acc);
    }

    final int base;
    final TailRecursion next;

    TailRecursion(int base, TailRecursion next) {
        this.base = base;
        this.next = next;
    }

    // The shared return block of a conditional expression.
    private int gcd(int a, int b) {
        return b == 0 ? a + base : gcd(b, a % b);
    }

    // The receiver changes from one level to the next, and may be null.
    private int walk(int n, int acc) {
        if (n == 0) return acc + base;
        return next.walk(n - 1, acc + base);
    }

    // ---- accumulating returns ----
    static int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
    static int factRev(int n) { if (n <= 1) return 1; return fact(n - 1) * n; }
    static int factRev2(int n) { if (n <= 1) return 1; return factRev2(n - 1) * n; }
    static int sumUp(int n) { if (n == 0) return 7; return n + sumUp(n - 1); }
    static int sumUpRev(int n) { if (n == 0) return 7; return sumUpRev(n - 1) + n; }
    static int altSub(int n) { if (n == 0) return 5; return n - altSub(n - 1); }
    static int subRev(int n) { if (n == 0) return 5; return subRev(n - 1) - n; }
    static int twice(int n) { if (n == 0) return 3; return 2 * twice(n - 1); }
    static int minusConst(int n) { if (n == 0) return 1; return minusConst(n - 1) - 7; }
    static int constMinus(int n) { if (n == 0) return 1; return 7 - constMinus(n - 1); }
    static int squareSum(int n) { if (n == 0) return 0; return n * n + squareSum(n - 1); }

    // Several base cases, each combining with the pending work.
    static int manyBases(int n) {
        if (n == 0) return 1;
        if (n == 1) return 10;
        if (n % 7 == 3) return -n;
        return n - manyBases(n - 1);
    }

    static long lfact(long n) { if (n <= 1) return 1; return n * lfact(n - 1); }
    static long lfactRev(long n) { if (n <= 1) return 1; return lfactRev(n - 1) * n; }
    static long laltSub(long n) { if (n == 0) return 1L << 40; return n - laltSub(n - 1); }
    static long lsubRev(long n) { if (n == 0) return 3; return lsubRev(n - 1) - n * 1000000007L; }
    static long lsum(int n) { if (n == 0) return 0; return (long) n * n * n + lsum(n - 1); }

    // ---- shapes that keep their calls ----
    static double dsum(int n) { if (n == 0) return 0.1; return 0.1 * n + dsum(n - 1); }
    static double dsubRev(int n) { if (n == 0) return 1e16; return dsubRev(n - 1) - 1.5; }
    static double dprod(int n) { if (n == 0) return 1.0; return (n + 0.3) * dprod(n - 1); }
    static float fsum(int n) { if (n == 0) return 1e7f; return fsum(n - 1) + 0.7f; }
    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
    static int divide(int n) { if (n == 0) return 1000000; return divide(n - 1) / 3 + n; }
    static int quotient(int n) { if (n == 0) return 7; return 1000000 / quotient(n - 1); }
    static int shifts(int n) { if (n == 0) return 1; return shifts(n - 1) << 1; }
    static int inLoop(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) s += i + inLoop(i / 2);
        return s + 1;
    }
    static synchronized int syncSum(int n, int acc) {
        if (n == 0) return acc + (Thread.holdsLock(TailRecursion.class) ? 1 : 0);
        return syncSum(n - 1, acc + n);
    }

    // A field read after the call sees what the recursion wrote.
    static int field;
    static int fieldAfter(int n) {
        if (n == 0) return 0;
        field = n;
        return fieldAfter(n - 1) + field;
    }

    // ---- non-tail recursion overflows ----
    // (One overflow per run: a second StackOverflowError raised in compiled
    // code currently meets the stack's red zone.)
    static int twoCalls(int n) {
        return twoCalls(n + 1) + twoCalls(n + 2);
    }

    static void overflow() {
        try {
            twoCalls(0);
            System.out.println("twoCalls: returned");
        } catch (StackOverflowError e) {
            System.out.println("twoCalls: StackOverflowError");
        }
    }

    static void deep() {
        System.out.println("deep sumTo " + sumTo(1000000, 0));
        System.out.println("deep sumLong " + sumLong(1000000, 0));
        System.out.println("deep sumUp " + sumUp(1000000));
        System.out.println("deep altSub " + altSub(1000001));
        System.out.println("deep subRev " + subRev(1000000));
        System.out.println("deep lfact " + lfact(1000000));
        System.out.println("deep laltSub " + laltSub(1000000));
        System.out.println("deep twice " + twice(1000000));
    }

    public static void main(String[] args) {
        if (args.length > 0 && args[0].equals("deep")) {
            // Several rounds, so that the methods are compiled at any threshold.
            for (int round = 0; round < 3; round++)
                deep();
            return;
        }
        for (int round = 0; round < 3; round++) {
            int r = round * 100;
            System.out.println("round " + round);
            System.out.println(" sumTo " + sumTo(2000 + r, 0) + " " + sumTo(0, 5));
            System.out.println(" sumLong " + sumLong(2000 + r, 1));
            System.out.println(" halve " + halve(5.0, 40 + round));
            steps = 0;
            countDown(500 + r);
            System.out.println(" countDown " + steps);
            System.out.println(" swapper " + swapper(0, 1, 20 + round) + " " + swapper(3, 4, 0));
            System.out.println(" joinDigits " + joinDigits(9081726 + r, "!"));
            TailRecursion c = null;
            for (int i = 5; i > 0; i--) c = new TailRecursion(i, c);
            System.out.println(" gcd " + c.gcd(1071 + r, 462) + " " + c.gcd(17, 0) + " " + c.gcd(0, 9));
            System.out.println(" walk " + c.walk(4, round));
            try {
                System.out.println(" walk " + c.walk(5 + round, 0));
            } catch (NullPointerException e) {
                System.out.println(" walk NullPointerException");
            }
            System.out.println(" fact " + fact(10 + round) + " " + fact(20 + round) + " " + fact(0));
            System.out.println(" factRev " + factRev(12) + " " + factRev2(13 + round) + " " + factRev2(-3));
            System.out.println(" sumUp " + sumUp(1000 + r) + " " + sumUpRev(1000 + r));
            System.out.println(" altSub " + altSub(1000 + r) + " " + altSub(1001 + r) + " " + altSub(0));
            System.out.println(" subRev " + subRev(1000 + r) + " " + subRev(1));
            System.out.println(" twice " + twice(10 + round) + " " + twice(40 + round));
            System.out.println(" minusConst " + minusConst(100 + r) + " constMinus " + constMinus(100 + r)
                               + " " + constMinus(101 + r));
            System.out.println(" squareSum " + squareSum(2000 + r));
            System.out.println(" manyBases " + manyBases(50 + round) + " " + manyBases(1) + " " + manyBases(4));
            System.out.println(" lfact " + lfact(20) + " " + lfact(30 + round) + " " + lfactRev(25 + round));
            System.out.println(" laltSub " + laltSub(999 + r) + " " + laltSub(1000 + r));
            System.out.println(" lsubRev " + lsubRev(2000 + r) + " lsum " + lsum(2000 + r));
            System.out.println(" dsum " + dsum(300 + r) + " dsubRev " + dsubRev(1000 + r));
            System.out.println(" dprod " + dprod(60 + round) + " fsum " + fsum(500 + r));
            System.out.println(" fib " + fib(20 + round));
            System.out.println(" divide " + divide(30 + round) + " quotient " + quotient(5 + round)
                               + " shifts " + shifts(31 + round));
            System.out.println(" inLoop " + inLoop(12 + round));
            System.out.println(" syncSum " + syncSum(1000 + r, 0));
            System.out.println(" fieldAfter " + fieldAfter(10 + round));
        }
        overflow();
    }
}
