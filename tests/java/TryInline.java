// Calls inside try ranges whose callees are inlined: an exception raised in
// the inlined body must reach the handler that covers the call (or a
// handler further out, when the inner one catches another class, or the
// caller's caller when none does), with the caller's locals as they were at
// the raise, a finally block run once, a synchronized callee's monitor
// released once, and a stack trace naming the inlined methods as their own
// frames.  Each case is warmed with sound arguments (so that it is compiled
// with its callees inlined) before the faulting call.
public class TryInline {
    static void p(String s) { System.out.println(s); }

    // "ArithmeticException: quotient <- plain <- run": this program's frames
    // of the trace, newest first, up to the driver (compiled frames carry no
    // line number).
    static String frames(Throwable t) {
        StringBuilder sb = new StringBuilder(t.getClass().getName());
        sb.append(':');
        StackTraceElement[] st = t.getStackTrace();
        for (int i = 0; i < st.length; i++) {
            if (!st[i].getClassName().startsWith("TryInline"))
                continue;
            sb.append(i == 0 ? " " : " <- ").append(st[i].getMethodName());
            if (st[i].getMethodName().equals("run"))
                break;
        }
        return sb.toString();
    }

    static String trace = "-";

    // Callees without handlers of their own.
    static int quotient(int a, int b) { return a / b; }
    static int element(int[] a, int i) { return a[i]; }
    static int twice(int[] a, int i) {
        int j = i + 1;
        return element(a, j - 1) * 2;
    }
    static int fail(int k) {
        if (k > 0)
            throw new IllegalStateException();
        return k;
    }
    static synchronized int lockedQuotient(int a, int b) { return a / b; }

    static final class Counter {
        int n;
        synchronized int add(int a, int b) {
            n++;
            return n + a / b;
        }
    }

    // One loaded class: the call is bound to it behind the class hierarchy.
    static class Shape {
        int w = 2;
        int area(int k) { return w * 10 / k; }
        int scaled(int a, int b, int c) { return (a + b + c) * w / c; }
    }

    interface Op { int apply(int a, int b); }
    static final class Div implements Op {
        public int apply(int a, int b) { return a / b; }
    }

    // A callee with a handler of its own.
    static int guarded(int a, int b) {
        try {
            return a / b;
        } catch (ArithmeticException e) {
            return -100;
        }
    }

    static final int[] four = {1, 2, 3, 4};
    static final Counter counter = new Counter();
    static final Shape shape = new Shape();
    static final Op div = new Div();
    static int finallies;

    static int plain(int d) {
        try {
            return quotient(7, d);
        } catch (ArithmeticException e) {
            return -1;
        }
    }

    // The inner handler catches another class: the outer one takes it.
    static int subclassOnly(int[] a, int i) {
        try {
            try {
                return element(a, i);
            } catch (ArrayIndexOutOfBoundsException e) {
                return -2;
            }
        } catch (NullPointerException e) {
            return -3;
        }
    }

    static int finallyOnce(int d) {
        try {
            try {
                return quotient(7, d);
            } finally {
                finallies++;
            }
        } catch (ArithmeticException e) {
            return -4;
        }
    }

    // The handler reads a local the try range wrote between two calls.
    static int liveState(int d) {
        int state = 0;
        try {
            state = 1;
            int x = quotient(7, 1);
            state = 2;
            x += quotient(x, d);
            state = 3;
            return x;
        } catch (ArithmeticException e) {
            return -10 - state;
        }
    }

    static int twoDeep(int[] a, int i) {
        try {
            return twice(a, i);
        } catch (RuntimeException e) {
            trace = frames(e);
            return -5;
        }
    }

    static int lockedStatic(int d) {
        try {
            return lockedQuotient(7, d);
        } catch (ArithmeticException e) {
            return -6;
        }
    }

    // The caller holds the same monitor around the try range: after the
    // handler it must still hold it once.
    static int lockedInstance(Counter c, int d) {
        int r;
        synchronized (c) {
            try {
                r = c.add(7, d);
            } catch (ArithmeticException e) {
                r = -7;
            }
            c.notify();
        }
        return r;
    }

    static int virtualCall(Shape s, int k) {
        try {
            return s.area(k);
        } catch (ArithmeticException e) {
            return -8;
        } catch (NullPointerException e) {
            return -9;
        }
    }

    // Arguments after the receiver: a raise in an argument, in the body or
    // at the receiver.
    static int virtualArgs(Shape s, int[] a, int c) {
        try {
            return s.scaled(a[0], a[1], c);
        } catch (ArithmeticException e) {
            return -10;
        } catch (RuntimeException e) {
            return -11;
        }
    }

    static int interfaceCall(Op op, int d) {
        try {
            return op.apply(7, d);
        } catch (ArithmeticException e) {
            trace = frames(e);
            return -12;
        }
    }

    static int handlerInLoop(int n) {
        int sum = 0;
        for (int i = 0; i < n; i++) {
            try {
                sum += quotient(12, i - 3);
            } catch (ArithmeticException e) {
                sum += 100;
            }
        }
        return sum;
    }

    static int ownHandler(int d) {
        try {
            return guarded(7, d) + quotient(7, d);
        } catch (ArithmeticException e) {
            return -13;
        }
    }

    static int thrown(int k) {
        try {
            return fail(k);
        } catch (IllegalStateException e) {
            trace = frames(e);
            return -14;
        }
    }

    // The handler catches another class: the exception leaves the method.
    static int notCaught(int d) {
        try {
            return quotient(7, d);
        } catch (NullPointerException e) {
            return -15;
        }
    }

    static int sunk;
    static void sink(int v) { sunk += v; }

    // The try range ends with the inlined calls: past it the region is the
    // method's own again, and a raise there is not the handler's.
    static int rangeEnd(int d, int e) {
        try {
            sink(quotient(7, d));
        } catch (ArithmeticException ex) {
            return -16;
        }
        return 10 / e;
    }

    // The callee writes its parameter: the caller's local, which the
    // handler reads, keeps its value.
    static int bump(int x, int b) {
        x = x + 1;
        return x / b;
    }
    static int parameterWritten(int x, int d) {
        try {
            return bump(x, d);
        } catch (ArithmeticException e) {
            return -100 * x;
        }
    }

    // A raise in the middle of a loop inside the range: the handler reads
    // the loop's locals.
    static int loopInRange(int n, int at) {
        int i = 0, acc = 0;
        try {
            for (i = 0; i < n; i++)
                acc += quotient(100, i == at ? 0 : i + 1);
        } catch (ArithmeticException e) {
            return -1000 * i - acc;
        }
        return acc;
    }

    static final int KINDS = 20, WARM = 3000;

    static int drive(int kind, boolean bad) {
        int d = bad ? 0 : 1;
        switch (kind) {
        case 0: return plain(d);
        case 1: return subclassOnly(bad ? null : four, 1);
        case 2: return subclassOnly(four, bad ? 4 : 2);
        case 3: return finallyOnce(d);
        case 4: return liveState(d);
        case 5: return twoDeep(four, bad ? 7 : 3);
        case 6: return lockedStatic(d);
        case 7: return lockedInstance(counter, d);
        case 8: return virtualCall(shape, d);
        case 9: return virtualCall(bad ? null : shape, 1);
        case 10: return virtualArgs(shape, bad ? new int[1] : four, 3) + virtualArgs(shape, four, 1 - d);
        case 11: return interfaceCall(div, d);
        case 12: return handlerInLoop(bad ? 5 : 2);
        case 13: return ownHandler(d);
        case 14: return thrown(bad ? 1 : 0);
        case 15: return notCaught(d);
        case 16: return rangeEnd(d, 1);
        case 17: return rangeEnd(1, d);
        case 18: return parameterWritten(5, d);
        default: return loopInRange(5, bad ? 3 : 9);
        }
    }

    // Whether the current thread holds o's monitor.
    static boolean holds(Object o) {
        try {
            o.notify();
            return true;
        } catch (IllegalMonitorStateException e) {
            return false;
        }
    }

    static String run(int kind) {
        int sum = 0;
        trace = "-";
        try {
            for (int i = 0; i < WARM; i++)
                sum += drive(kind, false);
            return drive(kind, true) + " " + sum + " " + trace;
        } catch (RuntimeException e) {
            return frames(e);
        }
    }

    public static void main(String[] args) {
        for (int kind = 0; kind < KINDS; kind++)
            p(kind + " " + run(kind));
        p("finally " + finallies + ", counter " + counter.n);
        p("held " + holds(TryInline.class) + " " + holds(counter));
        synchronized (TryInline.class) {
            p("lockedStatic " + lockedStatic(0) + " held " + holds(TryInline.class));
        }
    }
}
