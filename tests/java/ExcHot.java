// Exceptions thrown and caught inside hot loops: from inlined callees, from
// array bounds, division, null receivers and casts, with locals of every
// type updated just before the throw and read by the handler, finally blocks
// that run on every path, and rethrows through several frames.
public class ExcHot {
    static class Oops extends Exception {
        final int code;
        Oops(int code) { super("oops " + code); this.code = code; }
    }

    static int counter;

    static int check(int v) throws Oops {
        if (v % 97 == 0) throw new Oops(v);
        return v + 1;
    }

    static int deep(int v, int depth) throws Oops {
        if (depth == 0) return check(v);
        return deep(v, depth - 1) + 1;
    }

    static int divide(int a, int b) { return a / b; }

    static double scaled(double[] arr, int i) { return arr[i] * 1.5; }

    static int len(Object o) { return ((String) o).length(); }

    static int finallyCount;

    static int withFinally(int i) {
        try {
            if ((i & 3) == 0) throw new IllegalStateException("s" + i);
            if ((i & 3) == 1) return i * 2;
            return -i;
        } finally {
            finallyCount++;
        }
    }

    static long rethrow(int i) throws Oops {
        try {
            return check(i);
        } catch (Oops e) {
            if (e.code % 2 == 0) throw e;
            return -e.code;
        }
    }

    public static void main(String[] args) {
        int caught = 0;
        long sum = 0;
        double dsum = 0;
        long lsum = 0;
        float fsum = 0;
        for (int i = 1; i < 20000; i++) {
            double before = dsum;
            long lbefore = lsum;
            try {
                dsum += i * 0.25;
                lsum += (long) i << 20;
                fsum += 0.5f;
                sum += deep(i, i % 4);
                dsum -= i * 0.125;
            } catch (Oops e) {
                caught++;
                sum += e.code;
                // The handler sees the updates made before the throw.
                if (dsum - before != i * 0.25) System.out.println("lost double update at " + i);
                if (lsum - lbefore != (long) i << 20) System.out.println("lost long update at " + i);
            }
        }
        System.out.println("caught " + caught + " sum " + sum + " dsum " + Long.toHexString(Double.doubleToLongBits(dsum))
                           + " lsum " + lsum + " fsum " + fsum);

        int[] arr = new int[50];
        double[] darr = new double[37];
        for (int i = 0; i < darr.length; i++) darr[i] = i;
        int aioobe = 0, arith = 0, npe = 0, cce = 0;
        long acc = 0;
        double dacc = 0;
        Object[] objs = {"abc", null, Integer.valueOf(3), "hello", new StringBuilder("x")};
        for (int i = 0; i < 20000; i++) {
            int k = i % 60;
            try {
                arr[k] += i;
                acc += arr[k];
            } catch (ArrayIndexOutOfBoundsException e) {
                aioobe++;
                acc -= k;
            }
            try {
                dacc += scaled(darr, k);
            } catch (ArrayIndexOutOfBoundsException e) {
                dacc *= 0.5;
            }
            try {
                acc += divide(i, (i % 7) - 3);
            } catch (ArithmeticException e) {
                arith++;
            }
            try {
                acc += len(objs[i % objs.length]);
            } catch (NullPointerException e) {
                npe++;
            } catch (ClassCastException e) {
                cce++;
            }
        }
        System.out.println("aioobe " + aioobe + " arith " + arith + " npe " + npe + " cce " + cce + " acc " + acc
                           + " dacc " + Long.toHexString(Double.doubleToLongBits(dacc)));

        long fin = 0;
        int ise = 0;
        for (int i = 0; i < 20000; i++) {
            try {
                fin += withFinally(i);
            } catch (IllegalStateException e) {
                ise++;
                fin += e.getMessage().length();
            }
        }
        System.out.println("finally " + finallyCount + " ise " + ise + " fin " + fin);

        long rt = 0;
        int up = 0;
        for (int i = 0; i < 20000; i++) {
            try {
                rt += rethrow(i);
            } catch (Oops e) {
                up++;
                rt ^= e.code;
            }
        }
        System.out.println("rethrow " + rt + " up " + up);

        // A loop whose only exit is an exception.
        int[] small = new int[1000];
        int idx = 0;
        long walk = 0;
        try {
            while (true) {
                small[idx] = idx * 3;
                walk += small[idx];
                idx++;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("walked " + idx + " " + walk);
        }
        // Nested handlers in one loop, the inner one rethrowing another type.
        int outerCaught = 0, innerCaught = 0;
        for (int i = 0; i < 10000; i++) {
            try {
                try {
                    if (i % 3 == 0) throw new IllegalArgumentException();
                    if (i % 5 == 0) throw new UnsupportedOperationException();
                    counter += i;
                } catch (IllegalArgumentException e) {
                    innerCaught++;
                    if (i % 2 == 0) throw new RuntimeException("wrapped", e);
                }
            } catch (RuntimeException e) {
                outerCaught++;
                if (e.getCause() != null) counter -= 1;
            }
        }
        System.out.println("inner " + innerCaught + " outer " + outerCaught + " counter " + counter);
    }
}
