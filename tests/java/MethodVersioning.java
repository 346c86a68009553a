// Calls on the caller's own `this` (this.m()) inlined behind a class-hierarchy
// guard.  Each hot method is compiled while m has one implementation; the
// classes loaded afterwards override m, inherit the caller, or override the
// caller itself, and run through the compiled code, which must then call the
// new methods.  Also: a receiver that is not `this` (a field, a parameter, a
// copy of `this` in another local) and null receivers around the calls.
class MvBase {
    int v;
    MvBase next;

    MvBase(int v) { this.v = v; }

    int m(int x) {
        int r = x * 3 + v;
        if (r > 1000)
            r -= 7;
        return r;
    }

    int twice(int x) {
        int r = x + v;
        if (r < 0)
            r = -r;
        return 2 * r;
    }

    // this.m() in a loop.
    int loop(int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += m(i);
        return t;
    }

    // this.twice() outside a loop, beside a call on another receiver.
    int once(int x) {
        int a = twice(x);
        return a + (next != null ? next.twice(x) : 0);
    }

    // The receiver is a copy of this in another local.
    int copied(int n) {
        MvBase self = this;
        int t = 0;
        for (int i = 0; i < n; i++)
            t += self.m(i);
        return t;
    }

    // The receiver is a field, which may be null.
    int viaField(int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += next.m(i);
        return t;
    }
}

// Loaded late: overrides m and twice.
class MvLate extends MvBase {
    MvLate(int v) { super(v); }
    MvLate() { super(5); }

    int m(int x) { return x - v; }

    int twice(int x) { return -x; }
}

// Loaded late: inherits everything.
class MvPlain extends MvBase {
    MvPlain() { super(3); }
}

// Loaded late: overrides the caller, whose own this.m() is then MvBase.m.
class MvOwnLoop extends MvBase {
    MvOwnLoop() { super(2); }

    int loop(int n) {
        int t = 100;
        for (int i = 0; i < n; i++)
            t += m(i) + 1;
        return t;
    }
}

public class MethodVersioning {
    static MvBase make(String name) throws Exception {
        return (MvBase) Class.forName(name).newInstance();
    }

    static String tryLoop(MvBase b, int n) {
        try {
            return "ok " + b.loop(n);
        } catch (NullPointerException e) {
            return "null";
        }
    }

    static String tryField(MvBase b, int n) {
        try {
            return "ok " + b.viaField(n);
        } catch (NullPointerException e) {
            return "null";
        }
    }

    public static void main(String[] args) throws Exception {
        MvBase a = new MvBase(1);
        MvBase b = new MvBase(4);
        a.next = b;
        long warm = 0;
        for (int round = 0; round < 3000; round++)
            warm += a.loop(6) + a.once(round & 7) + a.copied(3) + a.viaField(2) + b.once(round % 5);
        System.out.println("warm " + warm);
        System.out.println("null receiver: " + tryLoop(null, 3));
        System.out.println("null field: " + tryField(b, 3));

        MvBase plain = make("MvPlain");
        System.out.println("plain " + plain.loop(6) + " " + plain.once(3) + " base " + a.loop(6));

        MvBase late = make("MvLate");
        late.next = a;
        System.out.println("late " + late.loop(6) + " " + late.once(3) + " " + late.copied(3) + " " + late.viaField(2));
        a.next = late;
        System.out.println("base next late " + a.once(3) + " " + a.viaField(2) + " base " + a.loop(6));

        MvBase own = make("MvOwnLoop");
        System.out.println("own " + own.loop(6) + " " + own.once(2));

        MvBase[] all = {a, b, plain, late, own};
        for (MvBase x : all)
            if (x.next == null)
                x.next = b;
        long mixed = 0;
        for (int round = 0; round < 800; round++) {
            MvBase x = all[round % 5];
            mixed += x.loop(4) + x.once(round & 3) + x.copied(2) + x.viaField(1);
        }
        System.out.println("mixed " + mixed);
        b.next = null;
        System.out.println("null field after: " + tryField(b, 3) + " " + tryLoop(null, 1));
    }
}
