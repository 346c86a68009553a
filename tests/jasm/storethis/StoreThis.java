// Methods that call methods on `this` in a loop, or call themselves on
// `this`, and also store another object into local 0 on the way (written as
// calls of ThisSlot.store, which gen_store_this.py turns into astore_0).
// The later calls are made on that object, so no body may take them for
// calls on the method's own receiver: each must reach what the new
// receiver's class overrides, whatever the class of the first receiver was.
public class StoreThis {
    final int base;
    StoreThis next;

    StoreThis(int base) {
        this.base = base;
    }

    int step(int i) {
        return base * 10 + i;
    }

    // Walks the chain every fourth step.
    int hop(int n) {
        int t = 0;
        for (int i = 0; i < n; i++) {
            t += step(i);
            if ((i & 3) == 3 && next != null)
                ThisSlot.store(next);
        }
        return t;
    }

    // Recurses on the next object of the chain.
    int depth(int n) {
        if (n == 0)
            return base;
        if (next != null)
            ThisSlot.store(next);
        return depth(n - 1) * 3 + step(n);
    }

    static class Neg extends StoreThis {
        Neg(int base) { super(base); }

        int step(int i) { return -base - i; }

        int depth(int n) { return n * 1000 + base; }
    }

    static StoreThis chain(boolean negFirst) {
        StoreThis a = negFirst ? new Neg(1) : new StoreThis(1);
        StoreThis b = new StoreThis(2);
        StoreThis c = new Neg(3);
        StoreThis d = new StoreThis(4);
        a.next = b;
        b.next = c;
        c.next = d;
        return a;
    }

    public static void main(String[] args) {
        StoreThis plain = chain(false);
        StoreThis neg = chain(true);
        StoreThis tail = plain.next.next.next;
        long h = 0, d = 0;
        for (int i = 0; i < 300; i++) {
            h += plain.hop(i & 15) * 7 + neg.hop(i & 15) + tail.hop(i & 7);
            d += plain.depth(i & 3) * 5 + neg.next.depth(i & 3) + tail.depth(i & 1);
        }
        System.out.println("hop " + h + " depth " + d);
        System.out.println("plain " + plain.hop(13) + " " + plain.depth(3) + " neg " + neg.hop(13) + " "
                           + neg.depth(3) + " from b " + plain.next.hop(9) + " " + plain.next.depth(2));
    }
}
