// Kernel: object-heavy collections work in the shape of the classic
// constraint-solver and loop-finder benchmarks.  Each round builds a chain
// of variables tied by constraints of four classes, held in growing
// ArrayLists (one typed Object, so every use is a cast), runs the plan
// through instanceof tests and virtual calls, then builds a flow graph of
// small nodes kept in a HashMap under boxed keys, numbers it depth first
// with an explicit stack and counts the back edges.  Almost everything a
// round allocates is garbage by the next, so a long run keeps the
// allocator, its buffers and the collector busy.  No HashMap is iterated:
// the checksum does not depend on the map's order.
import java.util.ArrayList;
import java.util.HashMap;

public class ObjectGraph {
    static final class Var {
        int value;
        int mark;
        final ArrayList<Constraint> constraints = new ArrayList<Constraint>(2);
        Var(int value) { this.value = value; }
    }

    static abstract class Constraint {
        final int strength;
        Constraint(int strength) { this.strength = strength; }
        abstract int execute();
    }

    static abstract class Unary extends Constraint {
        final Var out;
        Unary(Var out, int strength) {
            super(strength);
            this.out = out;
            out.constraints.add(this);
        }
    }

    static final class Stay extends Unary {
        Stay(Var out, int strength) { super(out, strength); }
        int execute() { return out.value; }
    }

    static final class Edit extends Unary {
        Edit(Var out, int strength) { super(out, strength); }
        int execute() { out.value += strength; return out.value; }
    }

    static abstract class Binary extends Constraint {
        final Var in, out;
        Binary(Var in, Var out, int strength) {
            super(strength);
            this.in = in;
            this.out = out;
            in.constraints.add(this);
            out.constraints.add(this);
        }
    }

    static final class Equal extends Binary {
        Equal(Var in, Var out, int strength) { super(in, out, strength); }
        int execute() { out.value = in.value; return out.value; }
    }

    static final class Scale extends Binary {
        final int scale;
        Scale(Var in, Var out, int strength, int scale) { super(in, out, strength); this.scale = scale; }
        int execute() { out.value = in.value * scale + 1; return out.value; }
    }

    static final class Node {
        final int id;
        int dfs = -1;
        int last;
        final ArrayList<Node> succ = new ArrayList<Node>(2);
        final ArrayList<Node> pred = new ArrayList<Node>(2);
        Node(int id) { this.id = id; }
    }

    static int seed = 12345;

    static int next(int bound) {
        seed = seed * 1103515245 + 12345;
        return ((seed >>> 8) & 0xFFFFFF) % bound;
    }

    static long chain(int n, int round) {
        ArrayList<Object> plan = new ArrayList<Object>();
        Var first = new Var(round);
        Var prev = first;
        plan.add(new Edit(first, 3));
        for (int i = 1; i < n; i++) {
            Var v = new Var(0);
            if ((i & 3) == 0)
                plan.add(new Scale(prev, v, i & 7, 2 + (i & 1)));
            else
                plan.add(new Equal(prev, v, i & 7));
            if (i % 5 == 0)
                plan.add(new Stay(v, 1));
            prev = v;
        }
        long acc = 0;
        for (int pass = 0; pass < 3; pass++) {
            for (int i = 0; i < plan.size(); i++) {
                Object o = plan.get(i);
                if (o instanceof Binary) {
                    Binary b = (Binary) o;
                    acc += b.execute() + b.in.constraints.size();
                } else if (o instanceof Edit) {
                    acc += ((Edit) o).execute();
                } else {
                    Constraint c = (Constraint) o;
                    acc += c.execute() ^ c.strength;
                }
            }
        }
        // Walk the chain back through the variables' own lists.
        for (Var v = prev; v != null;) {
            Var up = null;
            for (int j = 0; j < v.constraints.size(); j++) {
                Constraint c = v.constraints.get(j);
                if (c instanceof Binary && ((Binary) c).out == v)
                    up = ((Binary) c).in;
            }
            acc += v.value & 0xFFFF;
            v = up;
        }
        return acc;
    }

    static long graph(int n) {
        HashMap<Integer, Node> nodes = new HashMap<Integer, Node>();
        ArrayList<Node> all = new ArrayList<Node>();
        for (int i = 0; i < n; i++) {
            Node b = new Node(i);
            nodes.put(Integer.valueOf(i * 7 + 1000), b);
            all.add(b);
        }
        for (int i = 0; i < n; i++) {
            Node from = nodes.get(Integer.valueOf(i * 7 + 1000));
            int edges = 1 + next(3);
            for (int e = 0; e < edges; e++) {
                int to = e == 0 && i + 1 < n ? i + 1 : next(n);
                Node t = nodes.get(Integer.valueOf(to * 7 + 1000));
                from.succ.add(t);
                t.pred.add(from);
            }
        }
        // Depth-first numbering, an explicit stack of nodes and edge cursors.
        ArrayList<Node> stack = new ArrayList<Node>();
        ArrayList<int[]> cursors = new ArrayList<int[]>();
        int number = 0;
        Node root = all.get(0);
        root.dfs = number++;
        stack.add(root);
        cursors.add(new int[1]);
        while (!stack.isEmpty()) {
            int top = stack.size() - 1;
            Node b = stack.get(top);
            int[] cur = cursors.get(top);
            if (cur[0] < b.succ.size()) {
                Node s = b.succ.get(cur[0]++);
                if (s.dfs < 0) {
                    s.dfs = number++;
                    stack.add(s);
                    cursors.add(new int[1]);
                }
            } else {
                b.last = number - 1;
                stack.remove(top);
                cursors.remove(top);
            }
        }
        long backs = 0;
        for (int i = 0; i < n; i++) {
            Node w = all.get(i);
            for (int j = 0; j < w.pred.size(); j++) {
                Node v = w.pred.get(j);
                if (w.dfs >= 0 && v.dfs >= w.dfs && v.dfs <= w.last)
                    backs += 1 + (v.id & 3);
            }
        }
        return backs * 31 + number;
    }

    static long run(int rounds) {
        long acc = 0;
        for (int r = 0; r < rounds; r++) {
            acc += chain(300, r);
            acc += graph(200);
        }
        return acc;
    }

    public static void main(String[] args) {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 100;
        long t0 = System.nanoTime();
        long r = run(n);
        long t1 = System.nanoTime();
        System.out.println("checksum " + r);
        System.out.println("time_ms " + (t1 - t0) / 1000000);
    }
}
