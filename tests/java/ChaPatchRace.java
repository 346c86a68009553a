// A call bound directly under the class hierarchy is patched while other
// threads run it: three threads call a hot method whose virtual call was
// inlined behind a class-hierarchy guard, while the main thread loads a
// class that overrides the callee.  Every call must give the base class's
// result (the receivers are all of the base class) before, during and after
// the patch, no thread may crash on half-written code, and afterwards the
// patched site must reach the override.
public class ChaPatchRace {
    static class Counter {
        int base = 1;
        int step(int x) { return base + (x & 7); }
    }

    // Loaded while the workers run.
    static class Doubler extends Counter {
        int step(int x) { return 2 * x + base; }
    }

    static int run(Counter c, int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += c.step(i);
        return s;
    }

    static volatile boolean stop;
    static volatile int rounds;

    static class Worker extends Thread {
        final Counter c = new Counter();
        int bad;
        int done;

        public void run() {
            int expected = ChaPatchRace.expected(200);
            while (!stop || done < 50) {
                if (ChaPatchRace.run(c, 200) != expected)
                    bad++;
                done++;
                rounds++;
            }
        }
    }

    static int expected(int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += 1 + (i & 7);
        return s;
    }

    static void waitRounds(int more) throws InterruptedException {
        int until = rounds + more;
        long start = System.currentTimeMillis();
        while (rounds < until && System.currentTimeMillis() - start < 60000)
            Thread.sleep(1);
    }

    public static void main(String[] args) throws InterruptedException {
        Counter warm = new Counter();
        for (int i = 0; i < 3000; i++)
            run(warm, 20);
        Worker[] workers = new Worker[3];
        for (int i = 0; i < workers.length; i++) {
            workers[i] = new Worker();
            workers[i].start();
        }
        waitRounds(300);
        Counter d = new Doubler();   // loads the override: the sites are patched now
        waitRounds(300);
        stop = true;
        int bad = 0;
        boolean ran = true;
        for (Worker w : workers) {
            w.join();
            bad += w.bad;
            ran &= w.done > 0;
        }
        System.out.println("workers ran: " + ran + ", wrong results: " + bad);
        System.out.println("base " + run(warm, 200) + ", override " + run(d, 200));
    }
}
