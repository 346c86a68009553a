// Objects made by threads that have ended: each worker builds a list and an
// array of strings in its own allocation buffer, hands them over through a
// static array and ends; then the main thread churns through several
// collections at -Xmx16m (the workers' buffers are gone by then, so only
// the collector's view of their blocks keeps them) and checks every value.
// A second round hands over while collections run.
public class GcThreadHandoff {
    static final int WORKERS = 6;
    static final int CELLS = 3000;

    static final class Cell {
        final Cell next;
        final int value;
        final int[] payload;
        Cell(Cell next, int value) {
            this.next = next;
            this.value = value;
            this.payload = new int[] {value, -value, value * 3};
        }
    }

    static final Cell[] lists = new Cell[WORKERS];
    static final String[][] names = new String[WORKERS][];

    static Thread worker(final int id) {
        return new Thread() {
            public void run() {
                Cell head = null;
                for (int i = 0; i < CELLS; i++)
                    head = new Cell(head, id * 100000 + i);
                String[] s = new String[50];
                for (int i = 0; i < s.length; i++)
                    s[i] = "w" + id + "-" + i;
                lists[id] = head;
                names[id] = s;
            }
        };
    }

    static long churn(int rounds) {
        long sum = 0;
        for (int r = 0; r < rounds; r++) {
            Object[] junk = new Object[1000];
            for (int i = 0; i < junk.length; i++)
                junk[i] = new long[8];
            sum += junk.length;
        }
        return sum;
    }

    static boolean check(int id) {
        int expect = id * 100000 + CELLS - 1;
        int n = 0;
        for (Cell c = lists[id]; c != null; c = c.next, expect--, n++) {
            if (c.value != expect || c.payload.length != 3 || c.payload[0] != expect
                || c.payload[1] != -expect || c.payload[2] != expect * 3)
                return false;
        }
        if (n != CELLS)
            return false;
        for (int i = 0; i < 50; i++) {
            if (!names[id][i].equals("w" + id + "-" + i))
                return false;
        }
        return true;
    }

    static void round(String label, boolean churnWhileRunning) throws InterruptedException {
        Thread[] t = new Thread[WORKERS];
        for (int i = 0; i < WORKERS; i++) {
            t[i] = worker(i);
            t[i].start();
        }
        if (churnWhileRunning)
            churn(200);
        for (int i = 0; i < WORKERS; i++)
            t[i].join();
        churn(400);
        System.gc();
        churn(400);
        int good = 0;
        for (int i = 0; i < WORKERS; i++)
            good += check(i) ? 1 : 0;
        System.out.println(label + ": " + good + " of " + WORKERS + " lists intact");
    }

    public static void main(String[] args) throws InterruptedException {
        round("after the workers ended", false);
        round("made during collections", true);
    }
}
