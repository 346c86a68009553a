// Recursive methods that call themselves on their own `this` through
// dispatched calls: receivers whose class inherits the method run a body
// where those calls are bound (a loop, jumps, or unfolded copies); a
// subclass that overrides the method must still see its override called at
// every level.  Over is loaded before the methods compile (they test the
// receiver's method), Late only by name once they have compiled (the
// class-hierarchy guard is patched).  Also: a method with a handler, an
// exception raised by an override at depth, and a recursion without end
// that must raise StackOverflowError where the interpreter does.
public class SpecializeThis {
    static boolean boom;

    // return n + sum(n - 1): an accumulating loop in the specialised body.
    int sum(int n) {
        if (n <= 0) return 0;
        return n + sum(n - 1);
    }

    // A tail call: a jump in the specialised body.
    int count(int n, int acc) {
        if (n <= 0) return acc;
        return count(n - 1, acc + 2);
    }

    // Two calls: unfolded in the specialised body.
    int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    // Not accumulating (xor): unfolded; without a base case it overflows.
    int parity(int n) {
        return n == 0 ? 0 : parity(n - 1) ^ 1;
    }

    // A long result, the factor loaded after the call.
    long lprod(long n) {
        return n <= 1 ? 1 : lprod(n - 1) * n;
    }

    // The receiver is another object: a call in every body.
    int chain(SpecializeThis next, int n) {
        return n <= 0 ? 0 : 1 + next.chain(this, n - 1);
    }

    int forever(int n) {
        return forever(n + 1) ^ n;
    }

    // A handler in the method: it keeps its calls.
    int guarded(int n) {
        try {
            return n <= 0 ? 10 / n : 1 + guarded(n - 1);
        } catch (ArithmeticException e) {
            return -1;
        }
    }

    static class Plain extends SpecializeThis {
    }

    static class Over extends SpecializeThis {
        int sum(int n) { return 100 + super.sum(n); }

        int fib(int n) {
            if (boom && n == 3) throw new IllegalStateException("fib at " + n);
            return super.fib(n) + 1;
        }

        int guarded(int n) { return super.guarded(n) * 2; }
    }

    static class Late extends SpecializeThis {
        int count(int n, int acc) { return super.count(n, acc) + 1000; }

        int parity(int n) { return super.parity(n) + 10; }

        long lprod(long n) { return super.lprod(n) + 1; }

        int chain(SpecializeThis next, int n) { return 50 + super.chain(next, n); }
    }

    static void report(String name, SpecializeThis s) {
        System.out.println(name + " sum " + s.sum(10) + " count " + s.count(7, 1) + " fib " + s.fib(9) + " parity "
                           + s.parity(5) + " guarded " + s.guarded(4) + " lprod " + s.lprod(15));
    }

    public static void main(String[] args) throws Exception {
        SpecializeThis base = new SpecializeThis();
        SpecializeThis plain = new Plain();
        SpecializeThis over = new Over();
        long warm = 0;
        for (int i = 0; i < 3000; i++)
            warm += base.sum(i & 63) + base.count(i & 31, i) + base.fib(i & 7) + base.parity(i & 15)
                    + plain.sum(i & 15) + over.fib(i & 3) + base.guarded(i & 3) + base.lprod(i & 15)
                    + base.chain(plain, i & 7);
        System.out.println("warm " + warm);
        report("base", base);
        report("plain", plain);
        report("over", over);

        boom = true;
        try {
            System.out.println("over fib " + over.fib(8));
        } catch (IllegalStateException e) {
            System.out.println("caught " + e.getMessage());
        }
        boom = false;

        // Loaded only now: count and parity compiled seeing no override.
        SpecializeThis late = (SpecializeThis) Class.forName("SpecializeThis$Late").newInstance();
        report("late", late);
        report("base again", base);
        SpecializeThis[] mixed = {base, late, plain, over, late};
        long t = 0;
        for (int i = 0; i < 200; i++)
            t += mixed[i % mixed.length].count(i & 15, i) + mixed[i % mixed.length].parity(i & 7);
        System.out.println("mixed " + t);
        System.out.println("chain " + base.chain(late, 6) + " " + late.chain(base, 5) + " " + plain.chain(plain, 4));

        for (SpecializeThis s : new SpecializeThis[] {base, late}) {
            try {
                System.out.println("forever " + s.forever(0));
            } catch (StackOverflowError e) {
                System.out.println("overflow");
            }
        }
        System.out.println("after " + base.parity(20) + " " + late.parity(3));
    }
}
