// Collections while other threads spin in compiled loops that make no call:
// the collector stops every thread by a signal wherever it is, so a loop of
// any shape the loop optimizer leaves (versioned array loops, nested loops,
// an inlined callee's loop, long and double induction variables, a fixed
// inner count, an empty loop, a loop entered by the interpreter's transfer)
// must neither keep the collection waiting nor lose a register across the
// stop.  Each spinner counts its rounds and, once stopped by the volatile
// flag, checks that its state matches the count; main allocates (keeping a
// list alive through the collections) and calls System.gc() meanwhile.
public class GcSpinners {
    static volatile boolean stop;
    static volatile int started;

    int field;
    final int[] data = new int[100];

    static int sumTo(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++)
            s += a[i];
        return s;
    }

    static synchronized void arrived() {
        started++;
    }

    // a[i] += i each round: a[i] == rounds * i (both wrap alike).
    static boolean versioned(GcSpinners o) {
        int[] a = o.data;
        int rounds = 0;
        arrived();
        while (!stop) {
            for (int i = 0; i < a.length; i++)
                a[i] += i;
            rounds++;
        }
        for (int i = 0; i < a.length; i++)
            if (a[i] != rounds * i)
                return false;
        return true;
    }

    // A field and an element updated in a flag loop without a counted loop
    // (a long count: a fast loop may pass 2^31 turns under a slow collector).
    static boolean flagLoop(GcSpinners o) {
        int[] a = o.data;
        long n = 0;
        arrived();
        while (!stop) {
            o.field++;
            a[(int) n & 63]++;
            n++;
        }
        for (int j = 0; j < 64; j++)
            if (a[j] != (int) (n / 64 + (j < n % 64 ? 1 : 0)))
                return false;
        return o.field == (int) n;
    }

    static boolean nested(GcSpinners o) {
        int[] a = o.data;
        for (int i = 0; i < a.length; i++)
            a[i] = i;
        long s = 0;
        int k = 0;
        arrived();
        for (; !stop; k++)
            for (int j = 0; j < 10; j++)
                for (int i = 0; i < a.length; i++)
                    s += a[i] * j;
        return s == (long) k * 45 * 4950;
    }

    static boolean inlinedLoop(GcSpinners o) {
        int[] a = o.data;
        for (int i = 0; i < a.length; i++)
            a[i] = 3 * i + 1;
        long s = 0;
        int rounds = 0;
        arrived();
        while (!stop) {
            s += sumTo(a, 100);
            rounds++;
        }
        return s == (long) rounds * sumTo(a, 100);
    }

    static boolean longInduction(GcSpinners o) {
        long sum = 0;
        double d = 0;
        long l = 0;
        arrived();
        for (; !stop; l++) {
            sum += l;
            d += 1.0;
        }
        long half = l % 2 == 0 ? (l / 2) * (l - 1) : l * ((l - 1) / 2);
        return sum == half && d == (double) l;
    }

    static boolean doubleInduction(GcSpinners o) {
        long n = 0;
        double x = 0;
        arrived();
        for (; !stop; x += 0.5)
            n++;
        return x == n * 0.5;
    }

    static boolean fixedInner(GcSpinners o) {
        int[] a = o.data;
        for (int i = 0; i < a.length; i++)
            a[i] = i ^ 5;
        int s = 0;
        int rounds = 0;
        arrived();
        for (;;) {
            for (int i = 0; i < 16; i++)
                s += a[i];
            rounds++;
            if (stop)
                break;
        }
        return s == rounds * sumTo(a, 16);
    }

    static boolean empty(GcSpinners o) {
        arrived();
        while (!stop) {
        }
        return true;
    }

    static final String[] KINDS = {
        "versioned", "flag loop", "nested", "inlined loop", "long induction", "double induction",
        "fixed inner", "empty"
    };

    static class Spinner extends Thread {
        final int kind;
        boolean ok;
        Spinner(int kind) { this.kind = kind; }
        public void run() {
            GcSpinners o = new GcSpinners();
            switch (kind) {
            case 0: ok = versioned(o); break;
            case 1: ok = flagLoop(o); break;
            case 2: ok = nested(o); break;
            case 3: ok = inlinedLoop(o); break;
            case 4: ok = longInduction(o); break;
            case 5: ok = doubleInduction(o); break;
            case 6: ok = fixedInner(o); break;
            default: ok = empty(o); break;
            }
        }
    }

    static class Cell {
        final Cell next;
        final int[] payload;
        Cell(Cell next, int n) {
            this.next = next;
            payload = new int[n];
            for (int i = 0; i < n; i++)
                payload[i] = n + i;
        }
    }

    public static void main(String[] args) throws Exception {
        Spinner[] t = new Spinner[KINDS.length];
        for (int i = 0; i < t.length; i++)
            (t[i] = new Spinner(i)).start();
        while (started < t.length)
            Thread.sleep(1);
        // Time for the loops to pass the default threshold and go on in
        // compiled code by the interpreter's transfer before the collections.
        Thread.sleep(50);
        Cell keep = null;
        long junk = 0;
        for (int r = 0; r < 40; r++) {
            for (int i = 0; i < 400; i++) {
                int[] a = new int[(i % 40) + 1];
                junk += a.length;
            }
            keep = new Cell(keep, r % 17 + 1);
            if (r % 8 == 7)
                System.gc();
        }
        stop = true;
        for (int i = 0; i < t.length; i++) {
            t[i].join();
            System.out.println(KINDS[i] + ": " + (t[i].ok ? "consistent" : "WRONG"));
        }
        long kept = 0;
        for (Cell c = keep; c != null; c = c.next)
            for (int i = 0; i < c.payload.length; i++)
                kept += c.payload[i];
        System.out.println("allocated " + junk + " kept " + kept);
    }
}
