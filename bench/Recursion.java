// Kernel: self-recursive methods: a doubly recursive fib (stays a call), a
// tail-recursive sum and Euclid's gcd (tail calls), and a sum of squares and
// a factorial mod 2^32 with one operation after the call (accumulating
// returns).  Depths stay within what an interpreter's stack holds.
public class Recursion {
    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    static int sumTo(int n, int acc) {
        if (n == 0) return acc;
        return sumTo(n - 1, acc + n);
    }

    static int gcd(int a, int b) {
        if (b == 0) return a;
        return gcd(b, a % b);
    }

    static int squares(int n) {
        if (n == 0) return 0;
        return n * n + squares(n - 1);
    }

    static int fact(int n) {
        if (n <= 1) return 1;
        return fact(n - 1) * n;
    }

    static int run(int n) {
        int h = 0;
        for (int i = 0; i < n; i++) {
            h += fib(12 + (i & 3));
            h ^= sumTo(800 + (i & 255), i);
            h += gcd(832040 + i, 514229 + 3 * i);
            h = h * 31 + squares(600 + (i & 127));
            h += fact(500 + (i & 63));
        }
        return h;
    }

    public static void main(String[] args) {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 3000;
        long t0 = System.nanoTime();
        int r = run(n);
        long t1 = System.nanoTime();
        System.out.println("checksum " + r);
        System.out.println("time_ms " + (t1 - t0) / 1000000);
    }
}
