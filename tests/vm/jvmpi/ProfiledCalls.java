// Calls of every shape for the profiler-event test: static, virtual,
// synchronized, recursive, native, and raises that unwind several frames
// before a handler (in the thrower, a caller, a caller's caller; from a
// native; through a synchronized frame), inside loops hot enough to compile
// at the default threshold and to continue a running frame in compiled code;
// a second thread raises and catches at the same time.
public class ProfiledCalls {
    int value;

    ProfiledCalls(int v) { value = v; }

    int get() { return value; }

    synchronized int addSync(int d) { value += d; return value; }

    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    static double half(double d) { return d / 2; }

    static long twice(long x) { return x * 2; }

    static void thrower(int depth) {
        if (depth == 0)
            throw new IllegalStateException("deep");
        thrower(depth - 1);
    }

    static int catchesOwn(int i) {
        try {
            if ((i & 1) == 0)
                throw new RuntimeException("own");
            return 1;
        } catch (RuntimeException e) {
            return 2;
        }
    }

    static int catchesDeep(int depth) {
        try {
            thrower(depth);
            return 0;
        } catch (IllegalStateException e) {
            return depth;
        }
    }

    synchronized int syncThrow(int depth) {
        thrower(depth);
        return 0;
    }

    static int outer(ProfiledCalls p, int depth) {
        try {
            return p.syncThrow(depth);
        } catch (IllegalStateException e) {
            return -1;
        }
    }

    static int nativeThrow() {
        int[] a = new int[2];
        try {
            System.arraycopy(a, 0, a, 1, 5);
            return 0;
        } catch (ArrayIndexOutOfBoundsException e) {
            return 1;
        }
    }

    static int divide(int a, int b) { return a / b; }

    static int arithmetic(int i) {
        try {
            return divide(i, i & 3);
        } catch (ArithmeticException e) {
            return -2;
        }
    }

    // One long-running frame: its backward branches ask for a transfer into
    // compiled code while it runs.
    static long spin(int n) {
        long sum = 0;
        for (int i = 0; i < n; i++) {
            sum += i % 7;
            if (i % 1000 == 999)
                sum += catchesDeep(2);
        }
        return sum;
    }

    static long workerSum;

    public static void main(String[] args) throws InterruptedException {
        Thread worker = new Thread() {
            public void run() {
                long s = 0;
                for (int i = 0; i < 2000; i++)
                    s += catchesDeep(i % 5) + catchesOwn(i);
                workerSum = s;
            }
        };
        worker.start();
        ProfiledCalls p = new ProfiledCalls(1);
        long total = 0;
        double d = 0;
        for (int i = 0; i < 3000; i++) {
            total += p.get() + p.addSync(1) % 3;
            total += catchesOwn(i) + catchesDeep(i % 4) + outer(p, i % 3);
            total += arithmetic(i) + twice(i);
            if (i % 100 == 0)
                total += nativeThrow() + fib(10);
            d += half(i);
        }
        total += spin(20000);
        try {
            thrower(3);
        } catch (IllegalStateException e) {
            total++;
        }
        worker.join();
        System.out.println("total " + total + " d " + d + " worker " + workerSum);
    }
}
