// Switches whose cases only store an int constant into one place, which the
// front end may turn into a load from a constant table with a range test.
// Every key is checked against the switch it came from: keys in the table,
// keys between its cases, keys just outside it and the ends of int.  Also
// switches that must keep their shape: a default that goes somewhere other
// than the join (and there returns, throws or stores another local), cases
// storing long, float, double or String constants, and cases that store
// Integer.MIN_VALUE and Integer.MAX_VALUE so that no value is left to mark
// keys without a case.
public class SwitchTable {
    static int si;
    static short ss;
    static byte sb;
    static char sc;
    static boolean sz;
    int fi;
    byte fb;
    char fc;

    // Dense keys 0..11 (tableswitch), int local, default with its own body.
    static int dense(int k) {
        int r;
        switch (k) {
        case 0: r = 7; break;
        case 1: r = -3; break;
        case 2: r = 100; break;
        case 3: r = 0; break;
        case 4: r = 70000; break;
        case 5: r = -70000; break;
        case 6: r = 12; break;
        case 7: r = 13; break;
        case 8: r = Integer.MAX_VALUE; break;
        case 9: r = Integer.MIN_VALUE; break;
        case 10: r = 1; break;
        case 11: r = 2; break;
        default: r = 99;
        }
        return r;
    }

    // Negative keys, a hole (-5) and keys shared by one case.
    static int negative(int k) {
        int r;
        switch (k) {
        case -12: r = 1; break;
        case -11: r = 2; break;
        case -10: case -9: r = 3; break;
        case -8: r = 4; break;
        case -7: r = 5; break;
        case -6: r = 6; break;
        case -4: r = 8; break;
        case -3: r = 9; break;
        case -2: r = 10; break;
        case -1: r = 11; break;
        default: r = -1; break;
        }
        return r * 3;
    }

    // Sparse keys (lookupswitch, about a quarter of the range used).
    static int sparse(int k) {
        int r = 5;
        switch (k) {
        case 3: r = 30; break;
        case 7: r = 70; break;
        case 11: r = 110; break;
        case 15: r = 150; break;
        case 20: r = 200; break;
        case 24: r = 240; break;
        case 29: r = 290; break;
        case 33: r = 330; break;
        case 40: r = 400; break;
        case 44: r = 440; break;
        case 48: r = 480; break;
        default: r = -5; break;
        }
        return r + k;
    }

    // The default target is the join: keys without a case leave r as it was.
    // The holes of the table (103, 108) go to the join as well.
    static int noDefault(int k, int r) {
        switch (k) {
        case 100: r = 1; break;
        case 101: r = 2; break;
        case 102: r = 3; break;
        case 104: r = 4; break;
        case 105: r = 5; break;
        case 106: r = 6; break;
        case 107: r = 7; break;
        case 109: r = 8; break;
        case 110: r = 9; break;
        case 111: r = 10; break;
        }
        return r;
    }

    // No default, sparse keys (lookupswitch), negative stored values.
    static int noDefaultSparse(int k, int r) {
        switch (k) {
        case -20: r = -1; break;
        case -17: r = -2; break;
        case -12: r = -3; break;
        case -8: r = -4; break;
        case -2: r = -5; break;
        case 3: r = -6; break;
        case 9: r = -7; break;
        case 14: r = -8; break;
        case 19: r = -9; break;
        case 25: r = -10; break;
        }
        return r;
    }

    // No default; the cases store both ends of int, so no value is free to
    // mark keys without a case.
    static int noDefaultExtremes(int k, int r) {
        switch (k) {
        case 0: r = Integer.MIN_VALUE; break;
        case 1: r = Integer.MAX_VALUE; break;
        case 2: r = 0; break;
        case 3: r = 1; break;
        case 4: r = -1; break;
        case 6: r = 6; break;
        case 7: r = 7; break;
        case 8: r = 8; break;
        case 9: r = 9; break;
        case 10: r = 10; break;
        }
        return r;
    }

    // No default; the cases store Integer.MAX_VALUE and only values >= 0.
    static int noDefaultMax(int k, int r) {
        switch (k) {
        case 0: r = Integer.MAX_VALUE; break;
        case 1: r = 0; break;
        case 2: r = 2; break;
        case 3: r = 3; break;
        case 4: r = 4; break;
        case 5: r = 5; break;
        case 6: r = 6; break;
        case 7: r = 7; break;
        case 8: r = 8; break;
        case 9: r = 9; break;
        }
        return r;
    }

    // Keys at the low end of int: the index key - low wraps.
    static int atMin(int k) {
        int r;
        switch (k) {
        case Integer.MIN_VALUE: r = 1; break;
        case Integer.MIN_VALUE + 1: r = 2; break;
        case Integer.MIN_VALUE + 2: r = 3; break;
        case Integer.MIN_VALUE + 3: r = 4; break;
        case Integer.MIN_VALUE + 4: r = 5; break;
        case Integer.MIN_VALUE + 5: r = 6; break;
        case Integer.MIN_VALUE + 6: r = 7; break;
        case Integer.MIN_VALUE + 7: r = 8; break;
        case Integer.MIN_VALUE + 8: r = 9; break;
        case Integer.MIN_VALUE + 9: r = 10; break;
        default: r = 0;
        }
        return r;
    }

    // Keys at the high end of int, no default.
    static int atMax(int k, int r) {
        switch (k) {
        case Integer.MAX_VALUE: r = 1; break;
        case Integer.MAX_VALUE - 1: r = 2; break;
        case Integer.MAX_VALUE - 2: r = 3; break;
        case Integer.MAX_VALUE - 3: r = 4; break;
        case Integer.MAX_VALUE - 4: r = 5; break;
        case Integer.MAX_VALUE - 5: r = 6; break;
        case Integer.MAX_VALUE - 6: r = 7; break;
        case Integer.MAX_VALUE - 7: r = 8; break;
        case Integer.MAX_VALUE - 8: r = 9; break;
        case Integer.MAX_VALUE - 9: r = 10; break;
        }
        return r;
    }

    // byte, short, char and boolean locals.
    static int narrowLocals(int k) {
        byte b = 0;
        short s = 0;
        char c = 'a';
        boolean z = false;
        switch (k) {
        case 0: b = -128; break;
        case 1: b = 127; break;
        case 2: b = 5; break;
        case 3: b = -5; break;
        case 4: b = 0; break;
        case 5: b = 1; break;
        case 6: b = 2; break;
        case 7: b = 3; break;
        case 8: b = 4; break;
        case 9: b = 6; break;
        default: b = -1;
        }
        switch (k) {
        case 0: s = -32768; break;
        case 1: s = 32767; break;
        case 2: s = 300; break;
        case 3: s = -300; break;
        case 4: s = 0; break;
        case 5: s = 1; break;
        case 6: s = 2; break;
        case 7: s = 3; break;
        case 8: s = 4; break;
        case 9: s = 6; break;
        }
        switch (k) {
        case 0: c = 'q'; break;
        case 1: c = '\uffff'; break;
        case 2: c = 'r'; break;
        case 3: c = 's'; break;
        case 4: c = 't'; break;
        case 5: c = '\u0000'; break;
        case 6: c = 'u'; break;
        case 7: c = 'v'; break;
        case 8: c = 'w'; break;
        case 9: c = 'x'; break;
        default: c = 'z';
        }
        switch (k) {
        case 0: z = true; break;
        case 1: z = false; break;
        case 2: z = true; break;
        case 3: z = true; break;
        case 4: z = false; break;
        case 5: z = true; break;
        case 6: z = false; break;
        case 7: z = true; break;
        case 8: z = false; break;
        case 9: z = true; break;
        default: z = false;
        }
        return b * 7 + s * 3 + c + (z ? 1000000 : 0);
    }

    // The key's own local receives the value: the table load replaces the
    // index it reads (k = T[k]).
    static int keyReplaced(int k) {
        switch (k) {
        case 0: k = -100; break;
        case 1: k = 100; break;
        case 2: k = 3; break;
        case 3: k = 4; break;
        case 4: k = 5; break;
        case 5: k = 6; break;
        case 6: k = 7; break;
        case 7: k = 8; break;
        case 8: k = 9; break;
        case 9: k = 10; break;
        default: k = 0;
        }
        return k;
    }

    // Statics of int, short, byte, char and boolean type.
    static void statics(int k) {
        switch (k) {
        case 0: si = 10; break;
        case 1: si = 11; break;
        case 2: si = 12; break;
        case 3: si = 13; break;
        case 4: si = 14; break;
        case 5: si = 15; break;
        case 6: si = 16; break;
        case 7: si = 17; break;
        case 8: si = 18; break;
        case 9: si = 19; break;
        default: si = -10;
        }
        switch (k) {
        case 0: ss = -2; break;
        case 1: ss = 30000; break;
        case 2: ss = 3; break;
        case 3: ss = 4; break;
        case 4: ss = 5; break;
        case 5: ss = 6; break;
        case 6: ss = 7; break;
        case 7: ss = 8; break;
        case 8: ss = 9; break;
        case 9: ss = 10; break;
        }
        switch (k) {
        case 0: sb = -100; break;
        case 1: sb = 100; break;
        case 2: sb = 3; break;
        case 3: sb = 4; break;
        case 4: sb = 5; break;
        case 5: sb = 6; break;
        case 6: sb = 7; break;
        case 7: sb = 8; break;
        case 8: sb = 9; break;
        case 9: sb = 10; break;
        default: sb = 0;
        }
        switch (k) {
        case 0: sc = 'A'; break;
        case 1: sc = 'B'; break;
        case 2: sc = 'C'; break;
        case 3: sc = 'D'; break;
        case 4: sc = 'E'; break;
        case 5: sc = 'F'; break;
        case 6: sc = 'G'; break;
        case 7: sc = 'H'; break;
        case 8: sc = '\u8000'; break;
        case 9: sc = 'J'; break;
        default: sc = '-';
        }
        switch (k) {
        case 0: sz = true; break;
        case 1: sz = false; break;
        case 2: sz = true; break;
        case 3: sz = false; break;
        case 4: sz = true; break;
        case 5: sz = false; break;
        case 6: sz = true; break;
        case 7: sz = false; break;
        case 8: sz = true; break;
        case 9: sz = false; break;
        default: sz = true;
        }
    }

    // Fields of an object local: int, byte, char.
    static int fields(SwitchTable o, int k) {
        switch (k) {
        case 0: o.fi = -1; break;
        case 1: o.fi = -2; break;
        case 2: o.fi = -3; break;
        case 3: o.fi = -4; break;
        case 4: o.fi = -5; break;
        case 5: o.fi = -6; break;
        case 6: o.fi = -7; break;
        case 7: o.fi = -8; break;
        case 8: o.fi = -9; break;
        case 9: o.fi = -10; break;
        default: o.fi = 1000;
        }
        switch (k) {
        case 0: o.fb = 1; break;
        case 1: o.fb = 2; break;
        case 2: o.fb = 3; break;
        case 3: o.fb = 4; break;
        case 4: o.fb = 5; break;
        case 5: o.fb = 6; break;
        case 6: o.fb = 7; break;
        case 7: o.fb = 8; break;
        case 8: o.fb = -9; break;
        case 9: o.fb = -10; break;
        }
        switch (k) {
        case 0: o.fc = 'k'; break;
        case 1: o.fc = 'l'; break;
        case 2: o.fc = 'm'; break;
        case 3: o.fc = 'n'; break;
        case 4: o.fc = 'o'; break;
        case 5: o.fc = 'p'; break;
        case 6: o.fc = 'q'; break;
        case 7: o.fc = 'r'; break;
        case 8: o.fc = 's'; break;
        case 9: o.fc = 't'; break;
        default: o.fc = '?';
        }
        return o.fi * 1000 + o.fb * 100 + o.fc;
    }

    // Elements of int, byte and char arrays at a constant and at a local index.
    static int elements(int[] a, byte[] b, char[] c, int i, int k) {
        switch (k) {
        case 0: a[1] = 10; break;
        case 1: a[1] = 20; break;
        case 2: a[1] = 30; break;
        case 3: a[1] = 40; break;
        case 4: a[1] = 50; break;
        case 5: a[1] = 60; break;
        case 6: a[1] = 70; break;
        case 7: a[1] = 80; break;
        case 8: a[1] = 90; break;
        case 9: a[1] = 100; break;
        default: a[1] = -1;
        }
        switch (k) {
        case 0: a[i] = 1; break;
        case 1: a[i] = 2; break;
        case 2: a[i] = 3; break;
        case 3: a[i] = 4; break;
        case 4: a[i] = 5; break;
        case 5: a[i] = 6; break;
        case 6: a[i] = 7; break;
        case 7: a[i] = 8; break;
        case 8: a[i] = 9; break;
        case 9: a[i] = 10; break;
        }
        switch (k) {
        case 0: b[i] = -1; break;
        case 1: b[i] = -2; break;
        case 2: b[i] = -3; break;
        case 3: b[i] = -4; break;
        case 4: b[i] = -5; break;
        case 5: b[i] = -6; break;
        case 6: b[i] = -7; break;
        case 7: b[i] = -8; break;
        case 8: b[i] = 127; break;
        case 9: b[i] = -128; break;
        default: b[i] = 0;
        }
        switch (k) {
        case 0: c[0] = 'a'; break;
        case 1: c[0] = 'b'; break;
        case 2: c[0] = 'c'; break;
        case 3: c[0] = 'd'; break;
        case 4: c[0] = 'e'; break;
        case 5: c[0] = 'f'; break;
        case 6: c[0] = 'g'; break;
        case 7: c[0] = 'h'; break;
        case 8: c[0] = 'i'; break;
        case 9: c[0] = 'j'; break;
        default: c[0] = '#';
        }
        return a[0] + a[1] * 7 + a[2] * 11 + b[0] * 13 + b[1] * 17 + b[2] * 19 + c[0];
    }

    // Long, float, double and String constants: the cases keep their code.
    static long longs(int k) {
        long r;
        switch (k) {
        case 0: r = 1L << 40; break;
        case 1: r = 2; break;
        case 2: r = 3; break;
        case 3: r = -4; break;
        case 4: r = 5; break;
        case 5: r = 6; break;
        case 6: r = 7; break;
        case 7: r = 8; break;
        case 8: r = 9; break;
        case 9: r = Long.MIN_VALUE; break;
        default: r = -1;
        }
        return r;
    }
    static double doubles(int k) {
        float f = 0;
        double d = 0;
        switch (k) {
        case 0: f = 0.5f; break;
        case 1: f = 1.5f; break;
        case 2: f = 2.5f; break;
        case 3: f = 3.5f; break;
        case 4: f = 4.5f; break;
        case 5: f = 5.5f; break;
        case 6: f = 6.5f; break;
        case 7: f = 7.5f; break;
        case 8: f = 8.5f; break;
        case 9: f = 9.5f; break;
        }
        switch (k) {
        case 0: d = 0.25; break;
        case 1: d = 1.25; break;
        case 2: d = 2.25; break;
        case 3: d = 3.25; break;
        case 4: d = 4.25; break;
        case 5: d = 5.25; break;
        case 6: d = 6.25; break;
        case 7: d = 7.25; break;
        case 8: d = 8.25; break;
        case 9: d = 9.25; break;
        default: d = -0.5;
        }
        return f + d;
    }
    static String strings(int k) {
        String s = "none";
        switch (k) {
        case 0: s = "zero"; break;
        case 1: s = "one"; break;
        case 2: s = "two"; break;
        case 3: s = "three"; break;
        case 4: s = "four"; break;
        case 5: s = "five"; break;
        case 6: s = "six"; break;
        case 7: s = "seven"; break;
        case 8: s = "eight"; break;
        case 9: s = "nine"; break;
        }
        return s;
    }

    // The default target is reached from elsewhere too and is not the join:
    // there it returns, throws, or stores another local.  Keys without a
    // case must go there, not to the join.
    static int defaultReturns(int k) {
        int r = 0;
        out: {
            if (k == 77)
                break out;
            switch (k) {
            case 0: r = 5; break;
            case 1: r = 6; break;
            case 2: r = 7; break;
            case 3: r = 8; break;
            case 4: r = 9; break;
            case 5: r = 10; break;
            case 6: r = 11; break;
            case 7: r = 12; break;
            case 8: r = 13; break;
            case 9: r = 14; break;
            default: break out;
            }
            return r;
        }
        return -1;
    }
    static int defaultThrows(int k) {
        int r = 0;
        out: {
            if (k == 77)
                break out;
            switch (k) {
            case 0: r = 5; break;
            case 1: r = 6; break;
            case 2: r = 7; break;
            case 3: r = 8; break;
            case 4: r = 9; break;
            case 5: r = 10; break;
            case 6: r = 11; break;
            case 7: r = 12; break;
            case 8: r = 13; break;
            case 9: r = 14; break;
            default: break out;
            }
            return r;
        }
        throw new IllegalArgumentException("key " + k);
    }
    static int defaultStoresOther(int k) {
        int r = 1, q = 2;
        out: {
            if (k == 77)
                break out;
            switch (k) {
            case 0: r = 5; break;
            case 1: r = 6; break;
            case 2: r = 7; break;
            case 3: r = 8; break;
            case 4: r = 9; break;
            case 5: r = 10; break;
            case 6: r = 11; break;
            case 7: r = 12; break;
            case 8: r = 13; break;
            case 9: r = 14; break;
            default: break out;
            }
            r += 1000;
        }
        q = 30;
        return r * 100 + q;
    }

    // In a loop; the default continues with the next round, past the join.
    static int inLoop(int[] keys) {
        int sum = 0;
        for (int i = 0; i < keys.length; i++) {
            int r;
            switch (keys[i]) {
            case 1: r = 10; break;
            case 2: r = 20; break;
            case 3: r = 30; break;
            case 4: r = 40; break;
            case 5: r = 50; break;
            case 6: r = 60; break;
            case 7: r = 70; break;
            case 8: r = 80; break;
            case 9: r = 90; break;
            case 10: r = 100; break;
            default: continue;
            }
            sum = sum * 3 + r;
        }
        return sum;
    }

    // In a loop, the default storing into the same local.
    static int inLoopDefault(int n) {
        int sum = 0;
        for (int i = -3; i < n; i++) {
            int r;
            switch (i % 14) {
            case 0: r = 3; break;
            case 1: r = 1; break;
            case 2: r = 4; break;
            case 3: r = 1; break;
            case 4: r = 5; break;
            case 5: r = 9; break;
            case 6: r = 2; break;
            case 7: r = 6; break;
            case 8: r = 5; break;
            case 9: r = 3; break;
            case 10: r = 5; break;
            default: r = -1;
            }
            sum = sum * 7 + r;
        }
        return sum;
    }

    static int hash(int h, long v) { return h * 31 + (int) (v ^ (v >>> 32)); }

    public static void main(String[] args) {
        int[] keys = {Integer.MIN_VALUE, Integer.MIN_VALUE + 1, Integer.MIN_VALUE + 9, Integer.MIN_VALUE + 10,
                      -41, -40, -33, -21, -20, -17, -13, -12, -10, -9, -8, -5, -4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                      14, 15, 16, 17, 19, 24, 25, 26, 31, 40, 47, 48, 49, 77, 99, 100, 103, 108, 111, 112,
                      Integer.MAX_VALUE - 10, Integer.MAX_VALUE - 9, Integer.MAX_VALUE - 1, Integer.MAX_VALUE};
        int[] loopKeys = {1, 0, 2, 11, 3, -1, 10, 5, Integer.MIN_VALUE, 9, Integer.MAX_VALUE, 4};
        SwitchTable o = new SwitchTable();
        int[] a = new int[3];
        byte[] b = new byte[3];
        char[] c = new char[1];
        // Enough rounds for every method to be compiled under the default threshold.
        int h = 0;
        for (int round = 0; round < 2100; round++) {
            boolean print = round == 0 || round == 2099;
            for (int k : keys) {
                int v1 = dense(k), v2 = negative(k), v3 = sparse(k), v4 = noDefault(k, -7);
                int v5 = noDefaultSparse(k, 42), v6 = noDefaultExtremes(k, 5), v7 = noDefaultMax(k, -9);
                int v8 = atMin(k), v9 = atMax(k, -3), v10 = narrowLocals(k), v19 = keyReplaced(k);
                statics(k);
                int v11 = fields(o, k);
                int v12 = elements(a, b, c, (k & 1) + 1, k);
                long v13 = longs(k);
                double v14 = doubles(k);
                String v15 = strings(k);
                int v16 = defaultReturns(k), v18 = defaultStoresOther(k);
                String v17;
                try {
                    v17 = Integer.toString(defaultThrows(k));
                } catch (IllegalArgumentException e) {
                    v17 = e.getMessage();
                }
                if (print) {
                    System.out.println(k + ": " + v1 + " " + v2 + " " + v3 + " " + v4 + " " + v5 + " " + v6 + " "
                                       + v7 + " " + v8 + " " + v9 + " " + v10 + " " + v19 + " | " + si + " " + ss + " " + sb
                                       + " " + (int) sc + " " + sz + " | " + v11 + " " + v12 + " | " + v13 + " "
                                       + v14 + " " + v15 + " | " + v16 + " " + v17 + " " + v18);
                } else {
                    h = hash(h, v1 + v2 * 3 + v3 * 5 + v4 * 7 + v5 * 11 + v6 * 13 + v7 * 17 + v8 * 19 + v9 * 23);
                    h = hash(h, v10 + v19 * 29 + si + ss + sb + sc + (sz ? 1 : 0) + v11 + v12 + v16 + v18);
                    h = hash(h, v13 + (long) (v14 * 4) + v15.length() + v17.length());
                }
            }
            int v = inLoop(loopKeys) + inLoopDefault(40 + (round & 3));
            if (print)
                System.out.println("loops " + inLoop(loopKeys) + " " + inLoopDefault(40 + (round & 3)));
            h = hash(h, v);
        }
        System.out.println("hash " + h);
    }
}
