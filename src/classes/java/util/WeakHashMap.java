package java.util;

import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;

/**
 * A hash map whose keys are held weakly: once a key is no longer reachable
 * otherwise, the collector clears its entry's reference and the entry
 * leaves the map at the next operation (the entries enqueued on the map's
 * queue are unlinked first).  Values are held strongly.  A null key is
 * stored as a private placeholder object, which the map itself keeps.
 */
public class WeakHashMap<K, V> extends AbstractMap<K, V> implements Map<K, V> {
    private static final Object NULL_KEY = new Object();

    private static final class Entry<K, V> extends WeakReference<Object> implements Map.Entry<K, V> {
        final int hash;
        V value;
        Entry<K, V> next;

        Entry(Object key, V value, ReferenceQueue<Object> queue, int hash, Entry<K, V> next) {
            super(key, queue);
            this.value = value;
            this.hash = hash;
            this.next = next;
        }

        @SuppressWarnings("unchecked")
        public K getKey() {
            Object k = get();
            return k == NULL_KEY ? null : (K) k;
        }

        public V getValue() {
            return value;
        }

        public V setValue(V v) {
            V old = value;
            value = v;
            return old;
        }

        public boolean equals(Object o) {
            if (!(o instanceof Map.Entry)) {
                return false;
            }
            Map.Entry<?, ?> e = (Map.Entry<?, ?>) o;
            return Objects.equals(getKey(), e.getKey()) && Objects.equals(value, e.getValue());
        }

        public int hashCode() {
            return Objects.hashCode(getKey()) ^ Objects.hashCode(value);
        }

        public String toString() {
            return getKey() + "=" + value;
        }
    }

    private Entry<K, V>[] table;
    private int size;
    private int modCount;
    private final ReferenceQueue<Object> queue = new ReferenceQueue<Object>();

    public WeakHashMap() {
        this(16);
    }

    public WeakHashMap(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException("Illegal Initial Capacity: " + initialCapacity);
        }
        int cap = 1;
        while (cap < initialCapacity) {
            cap <<= 1;
        }
        table = newTable(cap);
    }

    public WeakHashMap(Map<? extends K, ? extends V> m) {
        this(Math.max(16, m.size() * 2));
        putAll(m);
    }

    @SuppressWarnings("unchecked")
    private static <K, V> Entry<K, V>[] newTable(int n) {
        return (Entry<K, V>[]) new Entry<?, ?>[n];
    }

    private static Object mask(Object key) {
        return key == null ? NULL_KEY : key;
    }

    private static int hash(Object k) {
        int h = k.hashCode();
        return h ^ (h >>> 16);
    }

    private int index(int h) {
        return h & (table.length - 1);
    }

    /** Unlinks the entries whose keys the collector cleared. */
    @SuppressWarnings("unchecked")
    private void expungeStaleEntries() {
        for (Object x; (x = queue.poll()) != null; ) {
            Entry<K, V> e = (Entry<K, V>) x;
            int i = index(e.hash);
            Entry<K, V> prev = null;
            for (Entry<K, V> p = table[i]; p != null; prev = p, p = p.next) {
                if (p == e) {
                    if (prev == null) {
                        table[i] = e.next;
                    } else {
                        prev.next = e.next;
                    }
                    e.value = null;
                    e.next = null;
                    size--;
                    modCount++;
                    break;
                }
            }
        }
    }

    private Entry<K, V> getEntry(Object key) {
        Object k = mask(key);
        int h = hash(k);
        for (Entry<K, V> e = table[index(h)]; e != null; e = e.next) {
            if (e.hash == h && k.equals(e.get())) {
                return e;
            }
        }
        return null;
    }

    public int size() {
        expungeStaleEntries();
        return size;
    }

    public boolean isEmpty() {
        return size() == 0;
    }

    public V get(Object key) {
        expungeStaleEntries();
        Entry<K, V> e = getEntry(key);
        return e == null ? null : e.value;
    }

    public boolean containsKey(Object key) {
        expungeStaleEntries();
        return getEntry(key) != null;
    }

    public V put(K key, V value) {
        expungeStaleEntries();
        Entry<K, V> e = getEntry(key);
        if (e != null) {
            V old = e.value;
            e.value = value;
            return old;
        }
        Object k = mask(key);
        int h = hash(k);
        int i = index(h);
        table[i] = new Entry<K, V>(k, value, queue, h, table[i]);
        modCount++;
        if (++size > table.length * 3 / 4) {
            resize(table.length * 2);
        }
        return null;
    }

    private void resize(int n) {
        Entry<K, V>[] old = table;
        table = newTable(n);
        for (int j = 0; j < old.length; j++) {
            Entry<K, V> e = old[j];
            while (e != null) {
                Entry<K, V> next = e.next;
                if (e.get() == null) {
                    // Cleared: it may still be on the queue, which finds it in no chain.
                    e.value = null;
                    e.next = null;
                    size--;
                } else {
                    int i = index(e.hash);
                    e.next = table[i];
                    table[i] = e;
                }
                e = next;
            }
        }
    }

    public V remove(Object key) {
        expungeStaleEntries();
        Object k = mask(key);
        int h = hash(k);
        int i = index(h);
        Entry<K, V> prev = null;
        for (Entry<K, V> e = table[i]; e != null; prev = e, e = e.next) {
            if (e.hash == h && k.equals(e.get())) {
                if (prev == null) {
                    table[i] = e.next;
                } else {
                    prev.next = e.next;
                }
                size--;
                modCount++;
                return e.value;
            }
        }
        return null;
    }

    public void clear() {
        while (queue.poll() != null) {
        }
        Arrays.fill(table, null);
        size = 0;
        modCount++;
        while (queue.poll() != null) {
        }
    }

    public boolean containsValue(Object value) {
        expungeStaleEntries();
        for (int j = 0; j < table.length; j++) {
            for (Entry<K, V> e = table[j]; e != null; e = e.next) {
                if (e.get() != null && Objects.equals(value, e.value)) {
                    return true;
                }
            }
        }
        return false;
    }

    public Set<Map.Entry<K, V>> entrySet() {
        return new AbstractSet<Map.Entry<K, V>>() {
            public Iterator<Map.Entry<K, V>> iterator() {
                return new EntryIterator();
            }

            public int size() {
                return WeakHashMap.this.size();
            }

            public void clear() {
                WeakHashMap.this.clear();
            }
        };
    }

    /**
     * Walks the table holding the key of the next entry strongly, so that an
     * entry hasNext() reported cannot vanish before next() returns it.
     */
    private class EntryIterator implements Iterator<Map.Entry<K, V>> {
        private int slot = table.length;
        private Entry<K, V> entry;
        private Entry<K, V> last;
        private Object nextKey;
        private Object currentKey;
        private int expected = modCount;

        public boolean hasNext() {
            Entry<K, V>[] t = table;
            while (nextKey == null) {
                Entry<K, V> e = entry;
                int i = slot;
                while (e == null && i > 0) {
                    e = t[--i];
                }
                entry = e;
                slot = i;
                if (e == null) {
                    currentKey = null;
                    return false;
                }
                nextKey = e.get();
                if (nextKey == null) {
                    entry = entry.next;
                }
            }
            return true;
        }

        public Map.Entry<K, V> next() {
            if (modCount != expected) {
                throw new ConcurrentModificationException();
            }
            if (nextKey == null && !hasNext()) {
                throw new NoSuchElementException();
            }
            last = entry;
            entry = entry.next;
            currentKey = nextKey;
            nextKey = null;
            return last;
        }

        public void remove() {
            if (last == null) {
                throw new IllegalStateException();
            }
            if (modCount != expected) {
                throw new ConcurrentModificationException();
            }
            WeakHashMap.this.remove(currentKey == NULL_KEY ? null : currentKey);
            last = null;
            currentKey = null;
            expected = modCount;
        }
    }
}
