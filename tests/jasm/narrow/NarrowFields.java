// Fields declared boolean, byte, char or short that are given ints out of
// their range: javac compiles the fields named name$T as ints, and
// tests/jasm/gen_narrow_args.py retypes them (and every access) to the
// letter after the $.  The bytecode stores the int as it is, so the store
// itself must cut it down: a boolean keeps bit 0, a byte or short
// sign-extends its low 8 or 16 bits, a char zero-extends its low 16 bits.
// Each shape runs interpreted and compiled: stores of parameters and of
// constants, a load right after the store, read-modify-write, a field
// written and read in a loop (a candidate for a register across the loop),
// and setters that may be inlined into their callers.
public class NarrowFields {
    static int flag$Z, small$B, letter$C, half$S;
    int tick$Z, mark$B, code$C, part$S;

    static String statics(int z, int b, int c, int s) {
        flag$Z = z;
        small$B = b;
        letter$C = c;
        half$S = s;
        return flag$Z + " " + small$B + " " + letter$C + " " + half$S;
    }

    static String instance(int z, int b, int c, int s) {
        NarrowFields o = new NarrowFields();
        o.tick$Z = z;
        o.mark$B = b;
        o.code$C = c;
        o.part$S = s;
        return o.tick$Z + " " + o.mark$B + " " + o.code$C + " " + o.part$S;
    }

    // Constants out of range, stored by the same code whatever the case.
    static String constants(NarrowFields o) {
        flag$Z = 3;
        small$B = 200;
        letter$C = -1;
        half$S = 40000;
        o.tick$Z = 2;
        o.mark$B = -129;
        o.code$C = 0x12345;
        o.part$S = -32769;
        return flag$Z + " " + small$B + " " + letter$C + " " + half$S + " " + o.tick$Z + " " + o.mark$B + " "
            + o.code$C + " " + o.part$S;
    }

    // The value stored stays whole in the caller's local.
    static int keeps(NarrowFields o, int b) {
        o.mark$B = b;
        small$B = b;
        return b + o.mark$B + small$B;
    }

    // Read-modify-write: javac adds without a cast (the fields are ints to it).
    static String bump(NarrowFields o, int by) {
        small$B += by;
        letter$C -= by;
        o.part$S += by;
        o.tick$Z += by;
        return small$B + " " + letter$C + " " + o.part$S + " " + o.tick$Z;
    }

    // Written and read in loops: every read sees the narrowed value.
    static long loop(NarrowFields o, int step, int n) {
        long sum = 0;
        o.mark$B = 0;
        o.code$C = 0;
        half$S = 0;
        flag$Z = 0;
        for (int i = 0; i < n; i++) {
            o.mark$B = o.mark$B + step;
            o.code$C = o.code$C - step;
            half$S = half$S + step * 257;
            flag$Z = flag$Z + 1;
            sum = sum * 3 + o.mark$B + 5 * o.code$C + 7 * half$S + 11 * flag$Z;
        }
        return sum * 31 + o.mark$B + o.code$C + half$S + flag$Z;
    }

    // Written in a loop, read after it.
    int fill(int step, int n) {
        for (int i = 0; i < n; i++) {
            mark$B = i * step;
            part$S = i * step * 300;
            tick$Z = i;
        }
        return (mark$B * 31 + part$S) * 31 + tick$Z;
    }

    // Setters a caller may inline.
    void setTick(int v) { tick$Z = v; }
    void setMark(int v) { mark$B = v; }
    void setCode(int v) { code$C = v; }
    static void setHalf(int v) { half$S = v; }

    static String setters(NarrowFields o, int z, int b, int c, int s) {
        o.setTick(z);
        o.setMark(b);
        o.setCode(c);
        setHalf(s);
        return o.tick$Z + " " + o.mark$B + " " + o.code$C + " " + half$S;
    }

    static String row(int z, int b, int c, int s) {
        NarrowFields o = new NarrowFields();
        return statics(z, b, c, s) + " | " + instance(z, b, c, s) + " | " + constants(o) + " | " + keeps(o, b)
            + " | " + bump(o, b) + " | " + loop(o, b, 70) + " " + o.fill(b, 9) + " | " + setters(o, z, b, c, s);
    }

    public static void main(String[] args) {
        int[][] cases = {
            {0, 0, 0, 0},
            {1, -128, 65535, -32768},
            {1000, 300, 70000, 70000},
            {-1, -129, -1, -40000},
            {3, 255, 0x12345, 0x12345},
        };
        for (int[] c : cases)
            System.out.println(row(c[0], c[1], c[2], c[3]));
        // Enough rounds for every method to be called more often than the
        // default threshold; every round must give what the first one did.
        String[] first = new String[cases.length];
        boolean[] told = new boolean[cases.length];
        for (int round = 0; round < 450; round++)
            for (int i = 0; i < cases.length; i++) {
                int[] c = cases[i];
                String r = row(c[0], c[1], c[2], c[3]);
                if (round == 0) {
                    first[i] = r;
                } else if (!r.equals(first[i]) && !told[i]) {
                    System.out.println("round " + round + " case " + i + ": " + r);
                    told[i] = true;
                }
            }
        for (int[] c : cases)
            System.out.println(row(c[0], c[1], c[2], c[3]));
    }
}
