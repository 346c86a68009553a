// Collections while several threads run (-Xmx16m): allocating threads keep
// their own lists alive across each other's collections, counting threads
// run tight loops on a synchronized counter (stopped by signal wherever
// they are, compiled or not), and waiting threads sit in Object.wait and
// sleep (walkable, not signalled).  Totals are exact.
public class GcThreads {
    static final int ALLOCATORS = 3;
    static final int COUNTERS = 2;
    static final int COUNT = 200000;
    static final Object lock = new Object();
    static int counter;
    static volatile boolean allocating = true;

    static class Cell {
        Cell next;
        final int value;
        final String text;
        Cell(Cell next, int value) {
            this.next = next;
            this.value = value;
            this.text = "v" + value;
        }
    }

    static class Allocator extends Thread {
        final int id;
        long result;
        Allocator(int id) { this.id = id; }
        public void run() {
            Cell keep = null;
            long sum = 0;
            for (int i = 0; i < 200000; i++) {
                Cell c = new Cell(null, i);
                int[] junk = new int[(i % 50) + 1];
                sum += c.text.length() + junk.length;
                if (i % 500 == 0)
                    keep = new Cell(keep, i);
            }
            long kept = 0;
            for (Cell c = keep; c != null; c = c.next)
                kept += c.value + Integer.parseInt(c.text.substring(1));
            result = sum * 1000 + kept + id;
        }
    }

    static class Counter extends Thread {
        public void run() {
            for (int i = 0; i < COUNT; i++) {
                synchronized (lock) {
                    counter++;
                }
            }
        }
    }

    public static void main(String[] args) throws Exception {
        final Object gate = new Object();
        final int[] woke = new int[1];
        Thread waiter = new Thread() {
            public void run() {
                synchronized (gate) {
                    while (allocating) {
                        try { gate.wait(); } catch (InterruptedException e) { return; }
                    }
                    woke[0] = 1;
                }
            }
        };
        Thread sleeper = new Thread() {
            public void run() {
                while (allocating) {
                    try { Thread.sleep(5); } catch (InterruptedException e) { return; }
                }
            }
        };
        waiter.start();
        sleeper.start();
        Allocator[] a = new Allocator[ALLOCATORS];
        Counter[] c = new Counter[COUNTERS];
        for (int i = 0; i < ALLOCATORS; i++)
            (a[i] = new Allocator(i)).start();
        for (int i = 0; i < COUNTERS; i++)
            (c[i] = new Counter()).start();
        for (int i = 0; i < ALLOCATORS; i++) {
            a[i].join();
            System.out.println("allocator " + i + ": " + a[i].result);
        }
        for (int i = 0; i < COUNTERS; i++)
            c[i].join();
        System.out.println("counter: " + counter + " of " + (COUNT * COUNTERS));
        allocating = false;
        synchronized (gate) {
            gate.notifyAll();
        }
        waiter.join();
        sleeper.join();
        System.out.println("waiter woke: " + woke[0]);
    }
}
