// Switches whose cases only store a constant, and short-circuit chains, in
// methods that also hold a call that stays a call (a callee with a handler): the
// idiom rewrites must still apply there, and keep the results.
public class IdiomKeptCall {
    static int sink;

    // A callee with a handler: the inliner keeps the call.
    static int big(int x) {
        int h = x;
        try {
            h += 1000 / (x & 3);
        } catch (ArithmeticException e) {
            h -= 5;
        }
        for (int i = 0; i < 3; i++) {
            h = h * 31 + (h >>> 3) + i;
            h ^= h << 7;
            h += (h >> 5) * 3 - i * 17;
            h = (h ^ 0x5bd1e995) * 0x27d4eb2d;
            h += h >>> 11;
            h -= (h << 9) ^ (h >>> 13);
            h = h * 0x01000193 + 0x811c9dc5;
            h ^= (h >>> 17) * 0x45d9f3b + (h << 3);
            h += (h ^ (h >>> 15)) * 0x2c1b3c6d - (h >> 12);
            h = (h ^ (h >>> 16)) * 0x297a2d39 + i * 0x61c88647;
            h -= (h << 6) + (h >>> 2) * 0x9e3779b9;
            h ^= (h >>> 7) + (h << 11) * 0x7feb352d;
            h += (h >> 19) ^ (h << 5) ^ 0x846ca68b;
            sink += h & 7;
        }
        return h;
    }

    static int weekdayCode(int day) {
        int code;
        switch (day) {
            case 0: code = 11; break;
            case 1: code = 23; break;
            case 2: code = 37; break;
            case 3: code = 41; break;
            case 4: code = 59; break;
            case 5: code = 61; break;
            case 6: code = 73; break;
            case 7: code = 79; break;
            case 8: code = 83; break;
            case 9: code = 89; break;
            case 10: code = 97; break;
            case 11: code = 101; break;
            default: code = -1; break;
        }
        return code + big(day);
    }

    static int sparse(int key) {
        int v = 0;
        switch (key) {
            case -2: v = 100; break;
            case -1: v = 200; break;
            case 0: v = 300; break;
            case 1: v = 400; break;
            case 2: v = 500; break;
            case 3: v = 600; break;
            case 4: v = 700; break;
            case 5: v = 800; break;
            case 6: v = 900; break;
            case 7: v = 1000; break;
            case 8: v = 1100; break;
        }
        return v - big(key);
    }

    static boolean any(int a, int b, int c) {
        boolean r = a != 0 || b != 0 || c != 0;
        return r ^ (big(a) == 12345);
    }

    public static void main(String[] args) {
        long sum = 0;
        for (int round = 0; round < 3; round++) {
            for (int d = -3; d <= 13; d++) {
                sum = sum * 31 + weekdayCode(d);
                sum = sum * 31 + sparse(d);
                sum += any(d & 1, d & 2, d & 4) ? 1 : 0;
            }
            int[] edge = { Integer.MIN_VALUE, Integer.MAX_VALUE, Integer.MIN_VALUE + 1, -7, 7 };
            for (int e : edge) sum = sum * 7 + weekdayCode(e) + sparse(e);
        }
        System.out.println("weekday 0..11: " + (weekdayCode(0) - big(0)) + " " + (weekdayCode(11) - big(11)));
        System.out.println("sparse -2..8: " + (sparse(-2) + big(-2)) + " " + (sparse(8) + big(8)));
        System.out.println("checksum " + sum + " sink " + sink);
    }
}
