// DeadLoops: counted loops whose results nobody reads, in the shapes javac
// gives `for`, `while` and `do` loops, next to loops that must stay: one
// that stores, calls, may raise, keeps its counter for later, steps by two
// or may never end.  Every loop's method runs behind an interface with many
// implementations, so that each is compiled on its own.
public class DeadLoops {
    interface Shape { int run(int n); }

    static int sink;

    // Removable.
    static final class UpTo implements Shape {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++)
                s += i * 7;
            return n + 1;
        }
    }
    static final class DownTo implements Shape {
        public int run(int n) {
            int s = 1;
            for (int i = n; i > 0; i--)
                s ^= i << 1;
            return n - 1;
        }
    }
    static final class WhileLoop implements Shape {
        public int run(int n) {
            int i = 3;
            int t = 0;
            while (i < n) {
                t = t * 31 + i;
                i++;
            }
            return n * 2;
        }
    }
    static final class DoLoop implements Shape {
        public int run(int n) {
            int i = 0, s = 0;
            do {
                s += i;
                i++;
            } while (i < n);
            return n + 3;
        }
    }
    static final class Nested implements Shape {
        public int run(int n) {
            int total = 0;
            for (int j = 0; j < 4; j++) {
                int s = 0;
                for (int i = 0; i < n; i++)
                    s += i;
                total += j;
            }
            return total + n;
        }
    }

    // Kept.
    static final class Stores implements Shape {
        public int run(int n) {
            for (int i = 0; i < n; i++)
                sink = i;
            return n;
        }
    }
    static final class Calls implements Shape {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++)
                s += Integer.toString(i).length();
            return n + (s & 0);
        }
    }
    static final class Divides implements Shape {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i++)
                s += 1000 / (n - i);
            return n;
        }
    }
    static final class CounterAfter implements Shape {
        public int run(int n) {
            int i = 0;
            for (; i < n; i++) {
            }
            return i;
        }
    }
    static final class StepTwo implements Shape {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i < n; i += 2)
                s += i;
            return n;
        }
    }
    static final class UpToInclusive implements Shape {
        public int run(int n) {
            int s = 0;
            for (int i = 0; i <= n; i++)
                s += i;
            return n;
        }
    }

    public static void main(String[] args) {
        Shape[] shapes = { new UpTo(), new DownTo(), new WhileLoop(), new DoLoop(), new Nested(),
                           new Stores(), new Calls(), new Divides(), new CounterAfter(), new StepTwo(),
                           new UpToInclusive() };
        for (Shape s : shapes) {
            long t = 0;
            for (int k = 0; k < 3000; k++)
                t += s.run(k % 50);
            System.out.println(s.getClass().getName() + " " + t + " " + sink);
        }
    }
}
