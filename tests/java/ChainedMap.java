// A separately chained hash map written out by hand, with user keys whose
// equals and hashCode are their own (and one key class with a poor hash),
// resizing, removal and iteration, checked against java.util.HashMap.
import java.util.HashMap;
import java.util.Iterator;
import java.util.Map;

public class ChainedMap {
    static final class Point {
        final int x, y;
        Point(int x, int y) { this.x = x; this.y = y; }
        public boolean equals(Object o) {
            if (!(o instanceof Point)) return false;
            Point p = (Point) o;
            return p.x == x && p.y == y;
        }
        public int hashCode() { return 31 * x + y; }
        public String toString() { return "(" + x + "," + y + ")"; }
    }

    // every key lands in one of four chains
    static final class Clash {
        final String s;
        Clash(String s) { this.s = s; }
        public boolean equals(Object o) { return o instanceof Clash && ((Clash) o).s.equals(s); }
        public int hashCode() { return s.length() & 3; }
    }

    static final class Entry {
        final Object key; final int hash; Object value; Entry next;
        Entry(Object k, int h, Object v, Entry n) { key = k; hash = h; value = v; next = n; }
    }

    Entry[] table = new Entry[4];
    int size, resizes;

    static int spread(int h) { return h ^ (h >>> 16); }

    Object get(Object k) {
        int h = spread(k.hashCode());
        for (Entry e = table[h & (table.length - 1)]; e != null; e = e.next)
            if (e.hash == h && e.key.equals(k)) return e.value;
        return null;
    }

    Object put(Object k, Object v) {
        int h = spread(k.hashCode());
        int i = h & (table.length - 1);
        for (Entry e = table[i]; e != null; e = e.next) {
            if (e.hash == h && e.key.equals(k)) { Object old = e.value; e.value = v; return old; }
        }
        table[i] = new Entry(k, h, v, table[i]);
        if (++size > table.length * 3 / 4) resize();
        return null;
    }

    Object remove(Object k) {
        int h = spread(k.hashCode());
        int i = h & (table.length - 1);
        Entry prev = null;
        for (Entry e = table[i]; e != null; prev = e, e = e.next) {
            if (e.hash == h && e.key.equals(k)) {
                if (prev == null) table[i] = e.next; else prev.next = e.next;
                size--;
                return e.value;
            }
        }
        return null;
    }

    void resize() {
        Entry[] old = table;
        table = new Entry[old.length * 2];
        resizes++;
        for (int i = 0; i < old.length; i++) {
            Entry e = old[i];
            while (e != null) {
                Entry n = e.next;
                int j = e.hash & (table.length - 1);
                e.next = table[j];
                table[j] = e;
                e = n;
            }
        }
    }

    int longestChain() {
        int best = 0;
        for (int i = 0; i < table.length; i++) {
            int n = 0;
            for (Entry e = table[i]; e != null; e = e.next) n++;
            if (n > best) best = n;
        }
        return best;
    }

    public static void main(String[] args) {
        ChainedMap m = new ChainedMap();
        HashMap<Object, Object> ref = new HashMap<Object, Object>();
        int seed = 7, mismatches = 0;
        for (int step = 0; step < 20000; step++) {
            seed = seed * 69069 + 1;
            int op = (seed >>> 29);
            Point p = new Point((seed >> 8) % 40, (seed >> 16) % 40);
            if (op < 5) {
                Object a = m.put(p, Integer.valueOf(step));
                Object b = ref.put(p, Integer.valueOf(step));
                if (a == null ? b != null : !a.equals(b)) mismatches++;
            } else if (op < 7) {
                Object a = m.remove(p), b = ref.remove(p);
                if (a == null ? b != null : !a.equals(b)) mismatches++;
            } else {
                Object a = m.get(p), b = ref.get(p);
                if (a == null ? b != null : !a.equals(b)) mismatches++;
            }
        }
        long sum = 0;
        for (Iterator<Map.Entry<Object, Object>> it = ref.entrySet().iterator(); it.hasNext();) {
            Map.Entry<Object, Object> e = it.next();
            if (!e.getValue().equals(m.get(e.getKey()))) mismatches++;
            sum += ((Integer) e.getValue()).intValue() * (long) e.getKey().hashCode();
        }
        System.out.println("points size=" + m.size + " ref=" + ref.size() + " mismatches=" + mismatches + " resizes="
                + m.resizes + " table=" + m.table.length + " sum=" + sum);
        System.out.println("get (3,4)=" + m.get(new Point(3, 4)) + " get (-39,-1)=" + m.get(new Point(-39, -1))
                + " missing=" + m.get(new Point(1000, 1000)));

        ChainedMap c = new ChainedMap();
        StringBuilder key = new StringBuilder();
        for (int i = 0; i < 600; i++) {
            key.setLength(0);
            for (int k = 0; k <= i % 13; k++) key.append((char) ('a' + (i * 7 + k) % 26));
            c.put(new Clash(key.toString()), key.toString().toUpperCase());
        }
        int found = 0;
        for (int i = 0; i < 600; i += 3) {
            key.setLength(0);
            for (int k = 0; k <= i % 13; k++) key.append((char) ('a' + (i * 7 + k) % 26));
            Object v = c.get(new Clash(key.toString()));
            if (v != null && v.equals(key.toString().toUpperCase())) found++;
            if (i % 2 == 0) c.remove(new Clash(key.toString()));
        }
        System.out.println("clash size=" + c.size + " found=" + found + " longest=" + c.longestChain() + " table="
                + c.table.length);

        // keys of mixed classes in one map; null-free, equal values across classes stay apart
        ChainedMap mixed = new ChainedMap();
        Object[] keys = { "1", Integer.valueOf(1), Long.valueOf(1), new Point(0, 1), Character.valueOf('1'),
                Double.valueOf(-0.0), Double.valueOf(0.0), Double.valueOf(Double.NaN), "" };
        for (int i = 0; i < keys.length; i++) mixed.put(keys[i], Integer.valueOf(i));
        mixed.put(Double.valueOf(Double.NaN), "nan again");
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < keys.length; i++) sb.append(mixed.get(keys[i])).append(' ');
        System.out.println("mixed size=" + mixed.size + " " + sb);
    }
}
