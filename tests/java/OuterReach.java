import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;

// Inner, local and anonymous classes reaching the fields of their outer
// instances (reading and writing them, through two levels), captured
// locals, and iterators over an outer array in hot loops.
public class OuterReach {
    private int counter;
    private long total;
    private final int[] data;
    private static int created;

    OuterReach(int n) {
        data = new int[n];
        for (int i = 0; i < n; i++) data[i] = (i * 37) % 101 - 50;
        created++;
    }

    class Cursor implements Iterator<Integer> {
        int pos;
        public boolean hasNext() { return pos < data.length; }
        public Integer next() { counter++; return Integer.valueOf(data[pos++]); }
        public void remove() { throw new UnsupportedOperationException(); }

        class Peek {
            int ahead(int k) { int p = pos + k; return p < data.length ? data[p] : Integer.MIN_VALUE; }
            void bump() { total += pos; counter += 2; }
        }
    }

    interface Step { int apply(int v); }

    Step scaler(final int factor) {
        return new Step() {
            int calls;
            public int apply(int v) { calls++; counter++; return v * factor + calls % 3; }
        };
    }

    Step offsetBy(final int off) {
        class Offset implements Step {
            public int apply(int v) { total += v; return v + off + data.length; }
        }
        return new Offset();
    }

    long run(int rounds) {
        long acc = 0;
        for (int r = 0; r < rounds; r++) {
            Cursor c = new Cursor();
            Cursor.Peek peek = c.new Peek();
            while (c.hasNext()) {
                int v = c.next().intValue();
                acc += v * (long) peek.ahead(1) + (peek.ahead(data.length) == Integer.MIN_VALUE ? 1 : 0);
                if ((v & 7) == 0) peek.bump();
            }
        }
        return acc;
    }

    static class Counter {
        private int hidden = 10;
        class Adder {
            private int own = 1;
            int add() { hidden += own; return hidden; }
        }
        int peekAdder(Adder a) { return a.own; }
    }

    public static void main(String[] args) {
        OuterReach o = new OuterReach(200);
        long acc = o.run(50);
        System.out.println("run acc=" + acc + " counter=" + o.counter + " total=" + o.total);

        Step s = o.scaler(3), t = o.offsetBy(-7);
        long r = 0;
        for (int i = -3000; i < 3000; i++) r += s.apply(i) ^ t.apply(i);
        System.out.println("steps r=" + r + " counter=" + o.counter + " total=" + o.total);

        final int[] box = { 0 };
        Runnable tick = new Runnable() {
            public void run() { box[0] += 2; }
        };
        for (int i = 0; i < 5000; i++) tick.run();
        System.out.println("box " + box[0]);

        Counter cnt = new Counter();
        Counter.Adder a1 = cnt.new Adder(), a2 = cnt.new Adder();
        int last = 0;
        for (int i = 0; i < 3000; i++) last = (i % 2 == 0 ? a1 : a2).add();
        System.out.println("counter hidden=" + cnt.hidden + " last=" + last + " own=" + cnt.peekAdder(a1));

        List<Step> steps = new ArrayList<Step>();
        for (int k = 0; k < 6; k++) {
            OuterReach each = new OuterReach(k + 1);
            steps.add(k % 2 == 0 ? each.scaler(k) : each.offsetBy(k));
        }
        long z = 0;
        for (int i = 0; i < 2000; i++) z = z * 3 + steps.get(i % steps.size()).apply(i) & 0xFFFFFFFFFFL;
        System.out.println("list z=" + z + " created=" + created);
    }
}
