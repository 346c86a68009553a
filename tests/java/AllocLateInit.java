// Allocation sites compiled before their class is initialised (at
// threshold 0 every method compiles at its first call): a class resolved
// but not initialised when the allocating method compiles (the anewarray in
// main resolves it first), and a class not even resolved then.  Each class
// is initialised at its first allocation and not before, and later
// allocations take their blocks from the thread's buffer.  Run in a small
// heap (-Xmx8m) the loops allocate several heaps' worth, so allocation must
// still trigger the collections, and what is kept must survive them whole.
// Objects of more than 0x180 bytes and a class whose initializer allocates
// itself through a compiled method are covered too.
public class AllocLateInit {
    static final StringBuffer log = new StringBuffer();

    static final class Resolved {
        static int made;
        static { log.append("Resolved initialised; "); }
        final int v;
        Resolved next;
        Resolved(int v) { this.v = v; made++; }
    }

    static final class Unresolved {
        static int made;
        static { log.append("Unresolved initialised; "); }
        int v;
        long w;
        Unresolved next;
        Unresolved(int v) { this.v = v; this.w = (long) v << 32 | v; made++; }
    }

    // 100 int fields: a block of 416 bytes.
    static final class Wide {
        static { log.append("Wide initialised; "); }
        int f00, f01, f02, f03, f04, f05, f06, f07, f08, f09, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19;
        int f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39;
        int f40, f41, f42, f43, f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59;
        int f60, f61, f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76, f77, f78, f79;
        int f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90, f91, f92, f93, f94, f95, f96, f97, f98, f99;
        Wide link;
        int sum() {
            return f00 + f13 + f26 + f39 + f42 + f55 + f68 + f71 + f84 + f97 + f99 + (link != null ? 1 : 0);
        }
    }

    // Its initializer allocates instances through a method compiled then.
    static final class Registry {
        static int count;
        static final Registry FIRST = create(1);
        static final Registry SECOND = create(2);
        final int id;
        Registry(int id) { this.id = id; count++; }
        static Registry create(int id) { return new Registry(id); }
    }

    static Resolved makeResolved(int v, Resolved next) {
        Resolved r = new Resolved(v);
        r.next = next;
        return r;
    }

    static Unresolved makeUnresolved(int v) { return new Unresolved(v); }

    static Wide makeWide(int v) {
        Wide w = new Wide();
        w.f00 = v; w.f99 = -v;
        return w;
    }

    // Builds a list of `keep` and drops `rounds` more, checking the kept list.
    static String resolvedLoop(int keep, int rounds) {
        Resolved head = null;
        for (int i = 0; i < keep; i++) head = makeResolved(i, head);
        long dropped = 0;
        for (int i = 0; i < rounds; i++) dropped += makeResolved(i, null).v;
        long sum = 0;
        int n = 0;
        for (Resolved p = head; p != null; p = p.next) { sum += p.v; n++; }
        return "resolved kept " + n + " sum " + sum + " dropped " + dropped;
    }

    // No Unresolved[]: an anewarray would resolve the class before the
    // allocating method compiles.
    static String unresolvedLoop(int keep, int rounds) {
        Object[] ring = new Object[keep];
        long dropped = 0;
        for (int i = 0; i < rounds; i++) {
            Unresolved u = makeUnresolved(i);
            dropped += u.w & 0xFFFF;
            ring[i % keep] = u;
        }
        int bad = 0;
        long sum = 0;
        for (int k = 0; k < keep; k++) {
            Unresolved u = (Unresolved) ring[k];
            if (u.w != ((long) u.v << 32 | u.v) || u.v % keep != k || u.next != null) bad++;
            sum += u.v;
        }
        return "unresolved bad " + bad + " sum " + sum + " dropped " + dropped;
    }

    static String wideLoop(int keep, int rounds) {
        Wide[] ring = new Wide[keep];
        int bad = 0;
        for (int i = 0; i < rounds; i++) {
            Wide w = makeWide(i);
            if (w.sum() != 0 || w.link != null) bad++;     // only f00 and f99 set: they cancel
            w.link = w;
            ring[i % keep] = w;
        }
        long sum = 0;
        for (int k = 0; k < keep; k++) {
            Wide w = ring[k];
            if (w.f00 % keep != k || w.f99 != -w.f00 || w.f50 != 0 || w.link != w) bad++;
            sum += w.f00;
        }
        return "wide bad " + bad + " sum " + sum;
    }

    static final class Allocator extends Thread {
        String result;
        final int seed;
        Allocator(int seed) { this.seed = seed; }
        public void run() { result = unresolvedLoop(200 + seed, 60000); }
    }

    public static void main(String[] args) throws Exception {
        // Resolves the class without initialising it.
        Object[] none = new Resolved[0];
        log.append("array " + none.length + "; ");
        System.out.println(log);
        System.out.println(resolvedLoop(1000, 150000));
        System.out.println(log);
        System.out.println(unresolvedLoop(700, 150000));
        System.out.println(log);
        System.out.println(wideLoop(50, 20000));
        System.out.println(log);
        System.out.println("made " + Resolved.made + " " + Unresolved.made);
        System.out.println("registry " + Registry.count + " " + Registry.FIRST.id + " " + Registry.SECOND.id + " "
                           + Registry.create(3).id + " " + Registry.count);
        Allocator a = new Allocator(1), b = new Allocator(2);
        a.start();
        b.start();
        System.out.println(unresolvedLoop(300, 60000));
        a.join();
        b.join();
        System.out.println(a.result);
        System.out.println(b.result);
    }
}
