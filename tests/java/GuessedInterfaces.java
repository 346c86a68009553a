// Interface calls whose implementor is only a guess among several, inlined
// or bound behind a compare of the receiver's class.
public class GuessedInterfaces {
    interface Shape { int area(); }
    static class Square implements Shape {
        final int s;
        Square(int s) { this.s = s; }
        public int area() { return s * s; }
    }
    static class Rect implements Shape {
        final int w, h;
        Rect(int w, int h) { this.w = w; this.h = h; }
        public int area() { return w * h; }
    }
    // A subclass of an implementor that overrides: never the guess's class.
    static class Tile extends Square {
        Tile(int s) { super(s); }
        public int area() { return -s; }
    }
    // A subclass that inherits: runs Square.area, through the fall-back.
    static class Plain extends Square {
        Plain(int s) { super(s); }
    }

    interface Counter { int bump(int by); }
    static class Locked implements Counter {
        int n;
        public synchronized int bump(int by) { n += by; return n; }
    }
    static class Loose implements Counter {
        int n;
        public int bump(int by) { n -= by; return n; }
    }

    interface Divider { int divide(int a, int b); }
    static class Exact implements Divider {
        public int divide(int a, int b) { return a / b; }
    }
    static class Checked implements Divider {
        public int divide(int a, int b) {
            if (b == 0) throw new IllegalStateException("zero " + a);
            return a / b;
        }
    }

    // Too large to inline: the call is bound to the guess, not expanded.
    interface Mixer { int mix(int a, int b, int c); }
    static class BigMixer implements Mixer {
        public int mix(int a, int b, int c) {
            int x = a * 31 + b;
            x ^= x >>> 7; x += c * 17; x ^= x << 3; x += a - b;
            x ^= x >>> 11; x += c * 5; x ^= x << 2; x += b * a;
            x ^= x >>> 5; x += c - a; x ^= x << 9; x += a * 3 - c;
            x ^= x >>> 13; x += b * 7; x ^= x << 4; x += c * a;
            x ^= x >>> 3; x += a + b + c; x ^= x << 6; x += b - c;
            x ^= x >>> 9; x += a * c; x ^= x << 5; x += c + 11;
            x ^= x >>> 2; x += b * 13; x ^= x << 7; x += a ^ c;
            return x;
        }
    }
    static class OtherMixer implements Mixer {
        public int mix(int a, int b, int c) {
            int x = a + b + c;
            x ^= x >>> 7; x += c * 19; x ^= x << 3; x += a - b;
            x ^= x >>> 11; x += c * 5; x ^= x << 2; x += b * a;
            x ^= x >>> 5; x += c - a; x ^= x << 9; x += a * 3 - c;
            x ^= x >>> 13; x += b * 7; x ^= x << 4; x += c * a;
            x ^= x >>> 3; x += a + b + c; x ^= x << 6; x += b - c;
            x ^= x >>> 9; x += a * c; x ^= x << 5; x += c + 11;
            x ^= x >>> 2; x += b * 13; x ^= x << 7; x += a ^ c;
            return x;
        }
    }

    // A virtual call on a guessed target too large to inline.
    static class Base {
        int weigh(int a, int b) {
            int x = a * 7 + b;
            x ^= x >>> 7; x += b * 17; x ^= x << 3; x += a - b;
            x ^= x >>> 11; x += a * 5; x ^= x << 2; x += b * a;
            x ^= x >>> 5; x += b - a; x ^= x << 9; x += a * 3 - b;
            x ^= x >>> 13; x += b * 7; x ^= x << 4; x += b * a;
            x ^= x >>> 3; x += a + b; x ^= x << 6; x += b - 1;
            x ^= x >>> 9; x += a * b; x ^= x << 5; x += b + 11;
            x ^= x >>> 2; x += b * 13; x ^= x << 7; x += a ^ b;
            return x;
        }
    }
    static class Heavier extends Base {
        int weigh(int a, int b) { return super.weigh(a, b) + 1; }
    }

    static int areas(Shape[] shapes) {
        int t = 0;
        for (int i = 0; i < shapes.length; i++)
            t += shapes[i].area();
        return t;
    }

    static int bumps(Counter[] cs, int rounds) {
        int t = 0;
        for (int r = 0; r < rounds; r++)
            for (int i = 0; i < cs.length; i++)
                t += cs[i].bump(i + 1);
        return t;
    }

    // The receiver is loaded long before the call: many quadruples of
    // arguments lie between.
    static int farReceiver(Divider d, int[] v) {
        int t = 0;
        for (int i = 0; i + 3 < v.length; i++)
            t += d.divide(v[i] * 3 + v[i + 1] * 5 - v[i + 2] * 7 + (v[i + 3] ^ 0x55) + (v[i] << 2) - (v[i + 1] >> 1)
                          + v[i + 2] % 11 + i * i, (v[i + 3] & 3) + 1);
        return t;
    }

    static String divides(Divider d, int a, int b) {
        try {
            return "ok " + d.divide(a, b);
        } catch (ArithmeticException e) {
            return "arith " + e.getMessage();
        } catch (IllegalStateException e) {
            return "state " + e.getMessage();
        } catch (NullPointerException e) {
            return "npe";
        }
    }

    // Outside a try range: the caller's caller catches.
    static int dividesBare(Divider d, int a, int b) {
        return d.divide(a, b) + 1;
    }

    static int mixes(Mixer[] ms, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += ms[i % ms.length].mix(i, t & 0xFF, i * 3);
        return t;
    }

    static int weighs(Base[] bs, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += bs[i % bs.length].weigh(i, t & 0x3F);
        return t;
    }

    static int lateShapes(Shape[] shapes) {
        int t = 0;
        for (int i = 0; i < shapes.length; i++)
            t += shapes[i].area() * (i + 1);
        return t;
    }

    public static void main(String[] args) {
        Shape[] mixed = new Shape[40];
        for (int i = 0; i < mixed.length; i++)
            mixed[i] = (i & 1) == 0 ? new Square(i) : new Rect(i, 3);
        Shape[] squares = new Shape[40];
        for (int i = 0; i < squares.length; i++)
            squares[i] = new Square(i);
        long t = 0;
        for (int k = 0; k < 400; k++)
            t += areas(squares) + areas(mixed);
        System.out.println("areas " + t);
        Shape[] subs = {new Square(3), new Tile(4), new Plain(5), new Rect(2, 6), new Tile(7)};
        System.out.println("subclasses " + areas(subs));

        Counter[] cs = {new Locked(), new Loose(), new Locked()};
        long b = 0;
        for (int k = 0; k < 300; k++)
            b += bumps(cs, 3);
        System.out.println("bumps " + b + " " + ((Locked) cs[0]).n + " " + ((Loose) cs[1]).n);

        int[] v = new int[64];
        for (int i = 0; i < v.length; i++)
            v[i] = i * 37 - 500;
        Divider exact = new Exact(), checked = new Checked();
        long f = 0;
        for (int k = 0; k < 300; k++)
            f += farReceiver((k & 1) == 0 ? exact : checked, v);
        System.out.println("far " + f);

        StringBuilder sb = new StringBuilder();
        for (int k = 0; k < 300; k++) {
            String r1 = divides(exact, k, k % 5);
            String r2 = divides(checked, k, k % 7);
            String r3 = divides((k % 50) == 49 ? null : exact, k, 3);
            if (k % 50 == 49)
                sb.append(r1).append('|').append(r2).append('|').append(r3).append('\n');
        }
        System.out.print(sb);
        for (int k = 0; k < 300; k++) {
            Divider d = k % 3 == 0 ? exact : checked;
            try {
                int r = dividesBare(k == 299 ? null : d, k, k % 4);
                if (k % 60 == 0)
                    System.out.println("bare " + r);
            } catch (ArithmeticException e) {
                if (k % 60 == 0 || k > 290)
                    System.out.println("bare arith " + k);
            } catch (IllegalStateException e) {
                if (k % 60 == 0 || k > 290)
                    System.out.println("bare state " + e.getMessage());
            } catch (NullPointerException e) {
                System.out.println("bare npe " + k);
            }
        }

        Mixer[] ms = {new BigMixer(), new BigMixer(), new OtherMixer()};
        long mx = 0;
        for (int k = 0; k < 200; k++)
            mx += mixes(ms, 30);
        System.out.println("mixes " + mx);

        Base[] bs = {new Base(), new Heavier(), new Base()};
        long w = 0;
        for (int k = 0; k < 200; k++)
            w += weighs(bs, 30);
        System.out.println("weighs " + w);

        // A class loaded now implements Shape: its receivers take the call.
        long late = 0;
        for (int k = 0; k < 300; k++)
            late += lateShapes(squares);
        Shape[] withLate = {new Square(2), new LateShape(5), new Rect(3, 3), new LateShape(1)};
        for (int k = 0; k < 300; k++)
            late += lateShapes(withLate);
        System.out.println("late " + late);
    }
}

class LateShape implements GuessedInterfaces.Shape {
    final int n;
    LateShape(int n) { this.n = n; }
    public int area() { return 1000 + n; }
}
