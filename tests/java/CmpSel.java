// Integer compares on memory operands (int, byte, short and char array
// elements and fields against constants and registers, in place or widened)
// and the conditional moves (SETcc values, an immediate and a register,
// two registers, one-sided moves of a register or a constant), each on the
// edge values of its type, passed as arguments and read from fields and
// arrays.
public class CmpSel {
    static int[] ints = { 0, -1, 1, Integer.MIN_VALUE, Integer.MAX_VALUE, 5, -5 };
    static byte[] bytes = { 0, -1, 1, -128, 127, 100, -100 };
    static short[] shorts = { 0, -1, 1, -32768, 32767, 200, -200 };
    static char[] chars = { 0, 1, 65535, 32768, 32767, 'a', 200 };
    static boolean[] bools = { false, true };
    static int fInt = 7;
    static byte fByte = -128;
    static short fShort = 32767;
    static char fChar = 65535;
    static boolean fBool = true;
    int iField;
    byte bField;
    char cField;

    // ---- compares that branch --------------------------------------------
    static int intMemImm(int[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] > 5) r += 1;
            if (a[i] == Integer.MIN_VALUE) r += 10;
            if (a[i] <= -1) r += 100;
        }
        return r;
    }

    static int intMemReg(int[] a, int x) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] < x) r += 1;
            if (x < a[i]) r += 10;
            if (a[i] >= x) r += 100;
        }
        return r;
    }

    static int byteConst(byte[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] == 100) r += 1;        // in place
            if (a[i] < -127) r += 10;       // in place
            if (a[i] > 127) r += 100;       // never, in place
            if (a[i] < 200) r += 1000;      // widened: 200 is no byte
            if (a[i] != -129) r += 10000;   // widened
            if (a[i] >= -1) r += 100000;
        }
        return r;
    }

    static int shortConst(short[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] < -32767) r += 1;
            if (a[i] > 32766) r += 10;
            if (a[i] == 200) r += 100;
            if (a[i] >= 0) r += 1000;
        }
        return r;
    }

    static int charConst(char[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i] > 32767) r += 1;
            if (a[i] == 65535) r += 10;
            if (a[i] < 1) r += 100;
            if (a[i] <= 'a') r += 1000;
        }
        return r;
    }

    static int boolConst(boolean[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            if (a[i]) r += 1;
            if (!a[i]) r += 10;
        }
        return r;
    }

    // The same width on both sides: an element loaded in the block.
    static int charChar(char[] a, char[] b) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            for (int j = 0; j < b.length; j++) {
                char c = b[j];
                if (a[i] < c) r += 1;
                char d = b[j];
                if (d > a[i]) r += 3;
                char e = b[j];
                if (a[i] == e) r += 7;
            }
        }
        return r;
    }

    static int byteByte(byte[] a, byte[] b) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            for (int j = 0; j < b.length; j++) {
                byte c = b[j];
                if (a[i] < c) r += 1;
                byte d = b[j];
                if (d >= a[i]) r += 3;
            }
        }
        return r;
    }

    static int shortShort(short[] a, short[] b) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            for (int j = 0; j < b.length; j++) {
                short c = b[j];
                if (a[i] > c) r += 1;
                short d = b[j];
                if (d <= a[i]) r += 3;
            }
        }
        return r;
    }

    // Mixed widths and signedness: never narrow.
    static int mixed(byte[] a, char[] b, short[] s) {
        int r = 0;
        for (int i = 0; i < a.length; i++) {
            for (int j = 0; j < b.length; j++) {
                char c = b[j];
                if (a[i] < c) r += 1;
                short t = s[j];
                if (b[i] > t) r += 3;
                byte u = a[j];
                if (s[i] == u) r += 7;
                int x = c;
                if (b[i] < x) r += 11;
            }
        }
        return r;
    }

    static int narrowArgs(byte b, short s, char c, int x) {
        int r = 0;
        for (int i = 0; i < bytes.length; i++) {
            if (bytes[i] < b) r += 1;
            if (shorts[i] > s) r += 3;
            if (chars[i] >= c) r += 7;
            if (chars[i] < x) r += 11;
            if (bytes[i] == x) r += 13;
        }
        return r;
    }

    int fields(int x) {
        int r = 0;
        if (iField < x) r += 1;
        if (bField == -128) r += 3;
        if (bField > x) r += 7;
        if (cField > 60000) r += 11;
        if (cField < x) r += 13;
        if (fByte < fInt) r += 17;
        if (fChar > fShort) r += 19;
        if (fBool) r += 23;
        return r;
    }

    // ---- conditional moves ----------------------------------------------
    static int selOneZero(int a, int b) { return a < b ? 1 : 0; }
    static int selZeroOne(int a, int b) { return a >= b ? 0 : 1 ^ 0; }
    static int selArith(int a, int b) { return a == b ? 5 : 3; }
    static int selArithWide(int a, int b) { return a > b ? Integer.MAX_VALUE : Integer.MIN_VALUE; }
    static int selNeg(int a, int b) { return a <= b ? -1 : 0x7FFF0000; }
    static int selImmReg(int a, int b, int y) { return a != b ? 7 : y; }
    static int selRegImm(int a, int b, int y) { return a < b ? y : -9; }
    static int selRegReg(int a, int b, int y, int z) { return a > b ? y : z; }
    static int selDestCompared(int a, int b) { a = a < b ? b : a; return a; }

    static int oneSidedReg(int a, int b, int y) {
        int x = a;
        if (a < b) x = y;
        return x;
    }

    static int oneSidedImm(int a, int b) {
        int x = b;
        if (a >= b) x = 1234567;
        return x;
    }

    static int oneSidedZero(int a) {
        int x = a;
        if (a > 0) x = -1;
        return x;
    }

    static int selByte(byte[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++)
            r += a[i] < 0 ? 1 : 0;
        return r;
    }

    static int selChar(char[] a) {
        int r = 0;
        for (int i = 0; i < a.length; i++)
            r += a[i] > 32767 ? 100 : 1;
        return r;
    }

    public static void main(String[] args) {
        int[] vals = { 0, -1, 1, Integer.MIN_VALUE, Integer.MAX_VALUE, 100, -128, 127, 65535, 32767, -32768 };
        for (int round = 0; round < 3; round++) {
            StringBuilder sb = new StringBuilder();
            sb.append(intMemImm(ints)).append(' ');
            sb.append(byteConst(bytes)).append(' ').append(shortConst(shorts)).append(' ');
            sb.append(charConst(chars)).append(' ').append(boolConst(bools)).append(' ');
            sb.append(charChar(chars, chars)).append(' ').append(byteByte(bytes, bytes)).append(' ');
            sb.append(shortShort(shorts, shorts)).append(' ').append(mixed(bytes, chars, shorts)).append(' ');
            sb.append(selByte(bytes)).append(' ').append(selChar(chars));
            System.out.println(sb);
            for (int i = 0; i < vals.length; i++) {
                StringBuilder t = new StringBuilder();
                int x = vals[i];
                t.append(intMemReg(ints, x)).append(' ');
                t.append(narrowArgs((byte) x, (short) x, (char) x, x)).append(' ');
                CmpSel o = new CmpSel();
                o.iField = x;
                o.bField = (byte) x;
                o.cField = (char) x;
                t.append(o.fields(x)).append(' ').append(o.fields(-x)).append(" |");
                for (int j = 0; j < vals.length; j++) {
                    int y = vals[j];
                    t.append(' ').append(selOneZero(x, y)).append(selZeroOne(x, y));
                    t.append(',').append(selArith(x, y)).append(',').append(selArithWide(x, y));
                    t.append(',').append(selNeg(x, y)).append(',').append(selImmReg(x, y, i));
                    t.append(',').append(selRegImm(x, y, j)).append(',').append(selRegReg(x, y, i, j));
                    t.append(',').append(selDestCompared(x, y)).append(',').append(oneSidedReg(x, y, 77));
                    t.append(',').append(oneSidedImm(x, y)).append(',').append(oneSidedZero(x));
                }
                System.out.println(t);
            }
            fByte = (byte) (fByte + 1);
            fChar = (char) (fChar - 1);
            fShort = (short) (fShort + round);
            fBool = !fBool;
        }
    }
}
