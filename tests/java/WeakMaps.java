import java.util.ArrayList;
import java.util.Collections;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.WeakHashMap;

// WeakHashMap: the map operations with a null key and a resize, then
// entries whose keys are no longer reachable elsewhere vanish after
// collections while the entries of keys still held stay with their values.
// Keys are made in a method that returns, so that no frame of main holds
// the ones dropped.
public class WeakMaps {
    static final class Key {
        final int id;
        Key(int id) { this.id = id; }
        public int hashCode() { return id * 31; }
        public boolean equals(Object o) { return o instanceof Key && ((Key) o).id == id; }
        public String toString() { return "k" + id; }
    }

    static Key[] held = new Key[100];

    static void fill(WeakHashMap<Key, String> map) {
        for (int i = 0; i < 100; i++) {
            Key k = new Key(i);
            map.put(k, "v" + i);
            if (i % 10 == 0)
                held[i] = k;
        }
    }

    static List<String> sorted(Map<Key, String> map) {
        List<String> out = new ArrayList<String>();
        for (Map.Entry<Key, String> e : map.entrySet())
            out.add(String.format("%03d=%s", e.getKey().id, e.getValue()));
        Collections.sort(out);
        return out;
    }

    public static void main(String[] args) throws InterruptedException {
        WeakHashMap<Object, Integer> basic = new WeakHashMap<Object, Integer>(2);
        String a = new String("a"), b = new String("b");
        basic.put(a, 1);
        basic.put(b, 2);
        basic.put(null, 0);
        basic.put(a, 10);
        System.out.println("size " + basic.size() + " a " + basic.get("a") + " null " + basic.get(null)
                           + " has b " + basic.containsKey("b") + " has value 2 " + basic.containsValue(2)
                           + " remove b " + basic.remove("b") + " remove c " + basic.remove("c")
                           + " size " + basic.size());
        int sum = 0;
        for (Iterator<Map.Entry<Object, Integer>> it = basic.entrySet().iterator(); it.hasNext(); ) {
            Map.Entry<Object, Integer> e = it.next();
            sum += e.getValue();
            if (e.getKey() == null)
                it.remove();
        }
        System.out.println("sum " + sum + " after iterator remove " + basic.size() + " has null "
                           + basic.containsKey(null));
        basic.clear();
        System.out.println("cleared " + basic.size() + " " + basic.isEmpty());

        WeakHashMap<Key, String> map = new WeakHashMap<Key, String>();
        fill(map);
        System.out.println("held keys present " + (map.size() >= 10 && map.containsKey(held[90])));
        int size = map.size();
        for (int i = 0; i < 300 && (size = map.size()) > 10; i++) {
            System.gc();
            Thread.sleep(i < 10 ? 1 : 20);
        }
        System.out.println("after collections " + size + ": " + sorted(map));
        System.out.println("held key finds its value " + map.get(held[50]) + ", a copy too " + map.get(new Key(70))
                           + ", a dropped one " + map.get(new Key(51)));
    }
}
