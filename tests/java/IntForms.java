// Every instruction form of the integer arithmetic generators, each in a
// method of its own, over the edge values (0, 1, -1, MIN, MAX and a few
// ordinary ones) taken as arguments, from fields and from array elements,
// so that registers, frame slots and folded memory loads all occur:
// in-place updates of a local (x += c, x ^= y, x = !x), memory sources,
// three-address add and subtract, multiplication by constants (shift, lea,
// shift-and-add, negative factors), max and min against registers and
// immediates, abs, narrowing conversions of values in memory and of char
// array elements.
public class IntForms {
    static final int[] V = {0, 1, -1, 2, -2, 3, 7, -9, 100, -100, 0x7fff, 0x8000, 0xffff, 0x10000,
                            0x12345678, Integer.MAX_VALUE, Integer.MIN_VALUE, Integer.MAX_VALUE - 1,
                            Integer.MIN_VALUE + 1};
    static int f;
    int g;
    static char[] chars = {0, 1, 'A', 0x7fff, 0x8000, 0xffff};
    static byte[] bytes = {0, 1, -1, 127, -128};
    static short[] shorts = {0, 1, -1, 32767, -32768};

    static long sum;

    static void out(String what, int v) {
        sum = sum * 31 + v;
        System.out.println(what + " " + v);
    }

    // In place on a local (the loop keeps some locals in their frame slots).
    static int inplace(int x, int y) {
        int a = x, b = x, c = x, d = x, e = x, h = x, k = x;
        a += 1;
        b -= 100;
        c &= y;
        d |= 0x55;
        e ^= y;
        h += y;
        k -= y;
        a *= 10;
        b = Math.max(b, y);
        c = Math.min(c, 5);
        return a ^ (b * 3) ^ (c << 1) ^ (d >>> 2) ^ (e >> 3) ^ h ^ (k * 5);
    }

    static int counter(int n, int x) {
        int s = x, t = 0, u = 1;
        for (int i = 0; i < n; i++) {
            s += 7;
            t ^= s;
            u -= i;
            s ^= -1;
        }
        return s + t * 3 + u;
    }

    static int memsrc(int x, int[] arr, int i, IntForms o) {
        int a = x + arr[i];
        int b = x - f;
        int c = x & o.g;
        int d = x | arr[i];
        int e = x ^ f;
        return a * 7 + b * 11 + c * 13 + d * 17 + e;
    }

    static int lea3(int x, int y) {
        int a = x + y;
        int b = x + 12345;
        int c = x - 77;
        int d = y - Integer.MIN_VALUE;
        return a ^ b ^ (c * 31) ^ d ^ x ^ y;
    }

    static int mul(int x) {
        return (x * 0) ^ (x * 1) ^ (x * -1) ^ (x * 2) ^ (x * 8) ^ (x * 3) ^ (x * 5) ^ (x * 9);
    }

    static int mulShifts(int x) {
        int r = x * 10;
        r ^= x * -10;
        r ^= x * 7;
        r ^= x * 11;
        r ^= x * -11;
        r ^= x * 13;
        r ^= x * 24;
        r ^= x * 0x80000000;
        r ^= x * 100;
        r ^= x * 6;
        r ^= x * -6;
        r ^= x * 0x40000001;
        return r;
    }

    static int maxmin(int x, int y) {
        int a = Math.max(x, y);
        int b = Math.min(x, y);
        int c = Math.max(x, 10);
        int d = Math.min(x, -10);
        int e = Math.max(x, x);
        int h = Math.min(y, Integer.MIN_VALUE);
        int k = Math.max(y, Integer.MAX_VALUE);
        return a * 3 + b * 5 + c * 7 + d * 11 + e * 13 + h + k;
    }

    static int maxmin2(int x, int y) {
        return Math.max(Math.min(x, y), Math.max(y, 0)) - Math.min(Math.max(x, -5), 5);
    }

    static int abs(int x) { return Math.abs(x) ^ Math.abs(-x) ^ Math.abs(x + 1); }

    static int narrow(int x) {
        return (byte) x + ((short) x << 1) + ((char) x << 2) + (byte) (x >> 8) + (char) (x + 1);
    }

    static int narrowMem(int i, IntForms o) {
        return (byte) V[i] + (short) V[i] * 3 + (char) V[i] * 5 + (byte) o.g + (char) f + (short) f;
    }

    static int narrowArrays(int i) {
        char c = chars[i % chars.length];
        int v = (char) c;                    // already zero-extended
        int w = (char) bytes[i % bytes.length];
        int y = (byte) shorts[i % shorts.length];
        int z = (short) chars[i % chars.length];
        int q = (char) shorts[i % shorts.length];
        return v * 7 + w * 11 + y * 13 + z * 17 + q;
    }

    // A char element loaded once and used twice: the load is not folded, and
    // the cast of its value needs no mask.
    static int charTwice(char[] a, int i) {
        int v = a[i];
        return (char) v + v * 3;
    }

    static int bools(int x) {
        boolean b = x > 0;
        int n = 0;
        for (int i = 0; i < 3; i++) {
            b = !b;
            if (b)
                n += i + 1;
        }
        int z = x != 0 ? 1 : 0;
        return n * 10 + z + (b ? 100 : 0);
    }

    static int neg(int x) { int y = x; y = -y; return y ^ -x; }

    public static void main(String[] args) {
        IntForms o = new IntForms();
        for (int i = 0; i < V.length; i++) {
            int x = V[i];
            int y = V[(i * 7 + 3) % V.length];
            f = y;
            o.g = x ^ 0x5a5a;
            out("inplace", inplace(x, y));
            out("counter", counter(i, x));
            out("memsrc", memsrc(x, V, (i + 5) % V.length, o));
            out("lea3", lea3(x, y));
            out("mul", mul(x));
            out("mulShifts", mulShifts(x));
            out("maxmin", maxmin(x, y));
            out("maxmin2", maxmin2(x, y));
            out("abs", abs(x));
            out("narrow", narrow(x));
            out("narrowMem", narrowMem(i, o));
            out("narrowArrays", narrowArrays(i));
            out("charTwice", charTwice(chars, i % chars.length));
            out("bools", bools(x));
            out("neg", neg(x));
        }
        System.out.println("sum " + sum);
    }
}
