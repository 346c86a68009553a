// Integer products, quotients and remainders by constants inside loops:
// products whose factor stays live (3, 5, 9, 7, 10, -3), quotients and
// remainders by constants, powers of two and negative constants, with
// dividends of either sign and dividends known non-negative (loop indexes,
// masked values).  The edge values reach the loops from arguments, fields
// and arrays, so nothing folds.
public class IntLoopForms {
    static final int[] EDGES = {0, -1, 1, Integer.MIN_VALUE, Integer.MAX_VALUE, 2, -2, 3, -3, 7, -7, 8, -8, 9,
                                -9, 10, -10, 15, -15, 16, -17, 1000, -1000, 12345, -98765, 1 << 30, -(1 << 30),
                                Integer.MIN_VALUE + 1, Integer.MAX_VALUE - 1};

    int fZero = 0, fMinus1 = -1, fOne = 1, fMin = Integer.MIN_VALUE, fMax = Integer.MAX_VALUE;

    static int mul3(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * 3; s += x; } return s; }
    static int mul5(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * 5; s ^= x; } return s; }
    static int mul9(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * 9; s -= x; } return s; }
    static int mul7(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * 7; s += x; } return s; }
    static int mul10(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * 10; s |= x; } return s; }
    static int mulM3(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * -3; s += x; } return s; }
    static int mulBig(int[] a, int[] r) { int s = 0; for (int i = 0; i < a.length; i++) { int x = a[i]; r[i] = x * 100003; s += x; } return s; }
    // The product's factor dies at the product: operated on in place.
    static void mulDead(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] * 7 + a[i] * -3; }
    // Products of the loop index, whose factor stays live for the next iteration.
    static int mulIndex(int n) { int s = 0; for (int i = 0; i < n; i++) s += i * 3 + i * 5 + i * 9 + i * 7 + i * 10 + i * -3; return s; }

    static void div7(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / 7; }
    static void rem7(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % 7; }
    static void divM7(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / -7; }
    static void remM7(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % -7; }
    static void div10(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / 10; }
    static void rem10(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % 10; }
    static void div8(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / 8; }
    static void rem8(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % 8; }
    static void div2(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / 2; }
    static void rem2(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % 2; }
    static void divM8(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / -8; }
    static void remM8(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % -8; }
    static void divM1(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / -1; }
    static void remM1(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % -1; }
    static void div1(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / 1; }
    static void rem1(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % 1; }
    static void divMin(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / Integer.MIN_VALUE; }
    static void remMin(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] % Integer.MIN_VALUE; }
    static void divMax(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = a[i] / Integer.MAX_VALUE; }

    // Dividends known non-negative: masked values and shifted-down values.
    static void divMasked(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = (a[i] & 0xffff) / 10; }
    static void remMasked(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = (a[i] >>> 1) % 7; }
    static void div16Masked(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = (a[i] & 0x7fffffff) / 16; }
    static void rem16Masked(int[] a, int[] r) { for (int i = 0; i < a.length; i++) r[i] = (a[i] >>> 3) % 16; }
    // The loop index is non-negative.
    static long indexDivRem(int n) {
        long s = 0;
        for (int i = 0; i < n; i++) s = s * 31 + (i / 7) + (i % 7) * 3 + (i / 8) * 5 + (i % 16) * 7 + (i / 10) * 11 + (i % -3) * 13;
        return s;
    }

    // Indexes that wrap past MAX_VALUE are not non-negative: their
    // quotients and remainders keep the sign handling.
    static int wrapIndex(int n) {
        int s = 0, i = 0;
        for (int k = 0; k < n; k++) { s = s * 31 + i / 8 + i % 8 + i / 7 + i % 16; i += 0x30000001; }
        return s;
    }
    static int wrapProduct(int n) {
        int s = 0, i = 1;
        for (int k = 0; k < n; k++, i *= 3) s = s * 31 + i / 8 + i % 16 + i / 7;
        return s;
    }
    static int wrapUp(int n) {
        int s = 0;
        for (int i = 0x7ffffff0; i >= 0x7ffffff0 - n; i++) s = s * 31 + i / 8 + i % 16 + i / 7;
        return s;
    }

    static int divByZeroLoop(int[] a) {
        int s = 0;
        for (int i = 0; i < a.length; i++) s += a[i] / 0;
        return s;
    }
    static int divByVar(int[] a, int d) {
        int s = 0;
        for (int i = 0; i < a.length; i++) s += a[i] / d + a[i] % d;
        return s;
    }

    static void show(String name, int[] r) {
        StringBuilder b = new StringBuilder(name);
        b.append(':');
        for (int i = 0; i < r.length; i++) b.append(' ').append(r[i]);
        System.out.println(b);
    }

    interface Op { void run(int[] a, int[] r); }

    public static void main(String[] args) {
        IntLoopForms o = new IntLoopForms();
        int[] a = EDGES.clone();
        int[] f = {o.fZero, o.fMinus1, o.fOne, o.fMin, o.fMax};
        int n = a.length;
        int[] r = new int[n];
        int[] rf = new int[f.length];
        for (int round = 0; round < 3; round++) {
            boolean last = round == 2;
            int s3 = mul3(a, r); if (last) { show("x*3 " + s3, r); mul3(f, rf); show("f*3", rf); }
            int s5 = mul5(a, r); if (last) { show("x*5 " + s5, r); mul5(f, rf); show("f*5", rf); }
            int s9 = mul9(a, r); if (last) { show("x*9 " + s9, r); mul9(f, rf); show("f*9", rf); }
            int s7 = mul7(a, r); if (last) { show("x*7 " + s7, r); mul7(f, rf); show("f*7", rf); }
            int s10 = mul10(a, r); if (last) { show("x*10 " + s10, r); mul10(f, rf); show("f*10", rf); }
            int sm3 = mulM3(a, r); if (last) { show("x*-3 " + sm3, r); mulM3(f, rf); show("f*-3", rf); }
            int sb = mulBig(a, r); if (last) { show("x*100003 " + sb, r); }
            mulDead(a, r); if (last) show("x*7+x*-3", r);
            int mi = mulIndex(n + 1000); if (last) System.out.println("index products " + mi);
            div7(a, r); if (last) { show("x/7", r); div7(f, rf); show("f/7", rf); }
            rem7(a, r); if (last) { show("x%7", r); rem7(f, rf); show("f%7", rf); }
            divM7(a, r); if (last) show("x/-7", r);
            remM7(a, r); if (last) show("x%-7", r);
            div10(a, r); if (last) show("x/10", r);
            rem10(a, r); if (last) show("x%10", r);
            div8(a, r); if (last) { show("x/8", r); div8(f, rf); show("f/8", rf); }
            rem8(a, r); if (last) { show("x%8", r); rem8(f, rf); show("f%8", rf); }
            div2(a, r); if (last) show("x/2", r);
            rem2(a, r); if (last) show("x%2", r);
            divM8(a, r); if (last) show("x/-8", r);
            remM8(a, r); if (last) show("x%-8", r);
            divM1(a, r); if (last) { show("x/-1", r); divM1(f, rf); show("f/-1", rf); }
            remM1(a, r); if (last) { show("x%-1", r); remM1(f, rf); show("f%-1", rf); }
            div1(a, r); if (last) show("x/1", r);
            rem1(a, r); if (last) show("x%1", r);
            divMin(a, r); if (last) show("x/MIN", r);
            remMin(a, r); if (last) show("x%MIN", r);
            divMax(a, r); if (last) show("x/MAX", r);
            divMasked(a, r); if (last) show("(x&0xffff)/10", r);
            remMasked(a, r); if (last) show("(x>>>1)%7", r);
            div16Masked(a, r); if (last) show("(x&MAX)/16", r);
            rem16Masked(a, r); if (last) show("(x>>>3)%16", r);
            long id = indexDivRem(n + 500); if (last) System.out.println("index quotients " + id);
            int w = wrapIndex(n - 9) ^ wrapProduct(n + 11) ^ wrapUp(n + 11); if (last) System.out.println("wrapping indexes " + w);
            try {
                int z = divByZeroLoop(a);
                if (last) System.out.println("no exception " + z);
            } catch (ArithmeticException e) {
                if (last) System.out.println("x/0 ArithmeticException");
            }
            try {
                int z = divByVar(a, o.fZero);
                if (last) System.out.println("no exception " + z);
            } catch (ArithmeticException e) {
                if (last) System.out.println("x/zero field ArithmeticException");
            }
            int v = divByVar(a, o.fMinus1); if (last) System.out.println("x/-1 field " + v);
            v = divByVar(a, -7); if (last) System.out.println("x/-7 argument " + v);
            v = divByVar(f, o.fMin); if (last) System.out.println("f/MIN field " + v);
        }
    }
}
