// A volatile store and a later volatile load of another field in the same
// thread keep their order (Dekker's pattern): thread A stores x and then
// reads y while thread B stores y and then reads x; at least one of them
// must see the other's store, so both reading the old value is forbidden.
// The two threads meet at every round through volatile progress words, so
// their stores and loads overlap; each round has fresh fields.  Long,
// double and int fields; prints the forbidden outcomes (none).
public class VolatileOrder {
    static final int ROUNDS = 20000;

    static final class Cell {
        volatile long lx, ly;
        volatile double dx, dy;
        volatile int ix, iy;
    }

    static volatile int posA, posB;

    // Waits until the other thread has reached round i.
    static void meet(boolean a, int i) {
        int spins = 0;
        while ((a ? posB : posA) < i)
            if (++spins > 1000)
                Thread.yield();
    }

    // One side of the rounds of one kind; true in seen[i] when it saw the other's store.
    static void side(boolean a, int kind, Cell[] cells, boolean[] seen) {
        for (int i = 1; i < cells.length; i++) {
            if (a)
                posA = i;
            else
                posB = i;
            meet(a, i);
            Cell c = cells[i];
            switch (kind) {
            case 0:
                if (a) { c.lx = 1; seen[i] = c.ly != 0; } else { c.ly = 1; seen[i] = c.lx != 0; }
                break;
            case 1:
                if (a) { c.dx = 1.5; seen[i] = c.dy != 0; } else { c.dy = 1.5; seen[i] = c.dx != 0; }
                break;
            default:
                if (a) { c.ix = 1; seen[i] = c.iy != 0; } else { c.iy = 1; seen[i] = c.ix != 0; }
                break;
            }
        }
    }

    public static void main(String[] args) throws Exception {
        String[] names = {"long", "double", "int"};
        for (int kind = 0; kind < 3; kind++) {
            final int k = kind;
            final Cell[] cells = new Cell[ROUNDS + 1];
            for (int i = 0; i < cells.length; i++)
                cells[i] = new Cell();
            final boolean[] seenA = new boolean[cells.length], seenB = new boolean[cells.length];
            posA = 0;
            posB = 0;
            Thread a = new Thread() {
                public void run() { side(true, k, cells, seenA); }
            };
            Thread b = new Thread() {
                public void run() { side(false, k, cells, seenB); }
            };
            a.start();
            b.start();
            a.join();
            b.join();
            int forbidden = 0;
            for (int i = 1; i < cells.length; i++)
                if (!seenA[i] && !seenB[i])
                    forbidden++;
            System.out.println(names[kind] + ": forbidden " + forbidden);
        }
    }
}
