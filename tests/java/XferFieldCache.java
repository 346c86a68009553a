// Long loops of instance methods entered from the interpreter, whose loops
// read fields of `this` and nothing else of it: the compiled code loads the
// fields once on its way in, also on the way in from the interpreter, so
// `this` must be handed over although the loop itself never names it.  The
// methods hold enough locals around the loop that their frame slots are
// shared.
public class XferFieldCache {
    int[] data = new int[16];
    int scale = 3;
    long bias = 1L << 33;
    double weight = 0.5;

    // An array and an int field.
    long ints(int n, int seed) {
        int a = seed, b = a * 3, c = b + 7, d = c ^ a, e = d - b, f = e * 5, g = f + c, h = g ^ d;
        long pre = a + b + c + d + e + f + g + h;
        long s = 0;
        for (int i = 0; i < n; i++)
            s += data[i & 15] * scale + i;
        int p = (int) s, q = p * 3, r = q + 1, t = r ^ p, u = t - q, v = u * 7, w = v + r, x = w ^ t;
        return s + pre + p + q + r + t + u + v + w + x;
    }

    // Two-word fields: a long and a double.
    double wide(int n, int seed) {
        int a = seed, b = a * 5, c = b - 3, d = c ^ b, e = d + a, f = e * 3, g = f - d, h = g ^ e;
        double s = a + b + c + d + e + f + g + h;
        for (int i = 0; i < n; i++)
            s = s * 0.999 + (bias + i) * weight;
        int p = (int) s, q = p ^ 5, r = q + p, t = r * 3, u = t - q, v = u ^ r, w = v + 1, x = w * 9;
        return s + p + q + r + t + u + v + w + x;
    }

    public static void main(String[] args) {
        XferFieldCache o = new XferFieldCache();
        for (int i = 0; i < 16; i++)
            o.data[i] = i * i - 40;
        System.out.println("ints " + o.ints(3000000, 5));
        System.out.println("wide " + o.wide(2000000, 7));
        o.scale = -2;
        o.weight = 0.25;
        System.out.println("ints " + o.ints(100, 9));
        System.out.println("wide " + o.wide(100, 11));
    }
}
