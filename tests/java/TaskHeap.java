import java.util.ArrayList;
import java.util.Collections;
import java.util.Comparator;
import java.util.List;
import java.util.PriorityQueue;

// A scheduler-style workload: tasks ordered by several comparators in a
// hand-written binary heap, java.util.PriorityQueue and a merge sort.
public class TaskHeap {
    static final class Task {
        final String name;
        final int priority;
        final long deadline;
        final int seq;
        Task(String name, int priority, long deadline, int seq) {
            this.name = name; this.priority = priority; this.deadline = deadline; this.seq = seq;
        }
        public String toString() { return name + "(p" + priority + ",d" + deadline + ")"; }
    }

    static final Comparator BY_PRIORITY = new Comparator() {
        public int compare(Object a, Object b) {
            Task x = (Task) a, y = (Task) b;
            if (x.priority != y.priority) return y.priority - x.priority;   // high first
            return x.seq - y.seq;
        }
    };
    static final Comparator BY_DEADLINE = new Comparator() {
        public int compare(Object a, Object b) {
            Task x = (Task) a, y = (Task) b;
            if (x.deadline < y.deadline) return -1;
            if (x.deadline > y.deadline) return 1;
            return BY_PRIORITY.compare(a, b);
        }
    };
    static final Comparator BY_NAME = new Comparator() {
        public int compare(Object a, Object b) {
            return ((Task) a).name.compareTo(((Task) b).name);
        }
    };

    static final class Heap {
        Object[] items = new Object[4];
        int size;
        final Comparator cmp;
        long compares;
        Heap(Comparator cmp) { this.cmp = cmp; }

        boolean less(Object a, Object b) { compares++; return cmp.compare(a, b) < 0; }

        void push(Object t) {
            if (size == items.length) {
                Object[] n = new Object[size * 2];
                System.arraycopy(items, 0, n, 0, size);
                items = n;
            }
            int i = size++;
            while (i > 0) {
                int parent = (i - 1) >> 1;
                if (!less(t, items[parent])) break;
                items[i] = items[parent];
                i = parent;
            }
            items[i] = t;
        }

        Object pop() {
            Object top = items[0];
            Object last = items[--size];
            items[size] = null;
            int i = 0;
            while (true) {
                int c = 2 * i + 1;
                if (c >= size) break;
                if (c + 1 < size && less(items[c + 1], items[c])) c++;
                if (!less(items[c], last)) break;
                items[i] = items[c];
                i = c;
            }
            if (size > 0) items[i] = last;
            return top;
        }
    }

    static void mergeSort(Object[] a, Object[] tmp, int lo, int hi, Comparator c) {
        if (hi - lo < 2) return;
        int mid = (lo + hi) >>> 1;
        mergeSort(a, tmp, lo, mid, c);
        mergeSort(a, tmp, mid, hi, c);
        int i = lo, j = mid, k = lo;
        while (i < mid && j < hi) tmp[k++] = c.compare(a[j], a[i]) < 0 ? a[j++] : a[i++];
        while (i < mid) tmp[k++] = a[i++];
        while (j < hi) tmp[k++] = a[j++];
        System.arraycopy(tmp, lo, a, lo, hi - lo);
    }

    static Task[] makeTasks(int n, long seed) {
        Task[] ts = new Task[n];
        for (int i = 0; i < n; i++) {
            seed = seed * 25214903917L + 11 & ((1L << 48) - 1);
            int p = (int) (seed >>> 40) % 10;
            long d = (seed >>> 17) % 1000;
            ts[i] = new Task("t" + (char) ('a' + i % 26) + i, p, d, i);
        }
        return ts;
    }

    static long checksum(List order) {
        long h = 17;
        for (int i = 0; i < order.size(); i++) h = h * 1000003 + ((Task) order.get(i)).seq;
        return h;
    }

    public static void main(String[] args) {
        Comparator[] cmps = { BY_PRIORITY, BY_DEADLINE, BY_NAME };
        String[] names = { "priority", "deadline", "name" };
        for (int round = 0; round < 3; round++) {
            Task[] tasks = makeTasks(1500 + round * 500, 42 + round);
            for (int c = 0; c < cmps.length; c++) {
                Heap heap = new Heap(cmps[c]);
                for (int i = 0; i < tasks.length; i++) heap.push(tasks[i]);
                List fromHeap = new ArrayList();
                while (heap.size > 0) fromHeap.add(heap.pop());

                PriorityQueue pq = new PriorityQueue(11, cmps[c]);
                for (int i = 0; i < tasks.length; i++) pq.add(tasks[i]);
                List fromPq = new ArrayList();
                while (!pq.isEmpty()) fromPq.add(pq.poll());

                Object[] arr = (Object[]) tasks.clone();
                mergeSort(arr, new Object[arr.length], 0, arr.length, cmps[c]);
                List merged = new ArrayList();
                for (int i = 0; i < arr.length; i++) merged.add(arr[i]);

                List lib = new ArrayList();
                for (int i = 0; i < tasks.length; i++) lib.add(tasks[i]);
                Collections.sort(lib, cmps[c]);

                boolean sameStable = merged.equals(lib);
                boolean heapSorted = true;
                for (int i = 1; i < fromHeap.size(); i++)
                    if (cmps[c].compare(fromHeap.get(i - 1), fromHeap.get(i)) > 0) heapSorted = false;
                System.out.println("round " + round + " by " + names[c] + ": n=" + tasks.length
                    + " heapSorted=" + heapSorted + " pqSame=" + (c == 2 ? "-" : "" + fromHeap.equals(fromPq))
                    + " stable=" + sameStable + " sum=" + checksum(merged)
                    + " first=" + merged.get(0) + " last=" + merged.get(merged.size() - 1)
                    + " compares>0=" + (heap.compares > 0));
            }
        }
        // top-k with a bounded heap of the k largest deadlines
        Task[] tasks = makeTasks(3000, 7);
        Comparator rev = Collections.reverseOrder(BY_DEADLINE);
        Heap top = new Heap(BY_DEADLINE);
        for (int i = 0; i < tasks.length; i++) {
            top.push(tasks[i]);
            if (top.size > 5) top.pop();
        }
        StringBuffer sb = new StringBuffer();
        while (top.size > 0) sb.append(top.pop()).append(' ');
        System.out.println("top5 by deadline: " + sb.toString().trim());
        List all = new ArrayList();
        for (int i = 0; i < tasks.length; i++) all.add(tasks[i]);
        Collections.sort(all, rev);
        System.out.println("reverse first: " + all.get(0) + " " + all.get(1));
        System.out.println("max by name: " + Collections.max(all, BY_NAME) + " min: " + Collections.min(all, BY_NAME));
        Heap empty = new Heap(BY_NAME);
        try {
            empty.pop();
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("empty pop throws");
        }
    }
}
