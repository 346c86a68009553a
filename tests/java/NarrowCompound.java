// Compound assignments whose result narrows back to byte, short and char:
// locals, fields, static fields and array elements, in hot loops.
public class NarrowCompound {
    byte fb = 1;
    short fs = 1;
    char fc = 'A';
    static byte sb = -1;
    static short ss = -1;
    static char sc = '\uffff';

    static long mixLocals(int n) {
        byte b = 0;
        short s = 0;
        char c = 0;
        long acc = 0;
        for (int i = 0; i < n; i++) {
            b += 300;          // 300 = 44 mod 256
            s -= 40000;
            c *= 2;
            c += i;
            b ^= (byte) i;
            s >>>= 1;          // widened to int, shifted, narrowed back
            b >>= 1;
            c >>>= 3;
            s *= 3;
            b *= -7;
            c -= 1000;
            s |= 0x8000 >> (i & 15);
            b /= (i % 5 == 0) ? 1 : -3;
            s %= 1234;
            c <<= 5;
            acc = acc * 31 + b + s + c;
        }
        return acc;
    }

    long mixFields(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            fb += 200;
            fs += 30000;
            fc += 40000;
            fb <<= 3;
            fs >>= 2;
            fc /= 3;
            fb--;
            fs++;
            fc--;
            ++fc;
            fb -= fs;
            fs ^= fc;
            acc += fb * 7 + fs * 11 + fc * 13;
        }
        return acc;
    }

    static long mixStatics(int n) {
        long acc = 0;
        for (int i = 0; i < n; i++) {
            sb += sb;
            sb += 127;
            ss *= ss + 3;
            sc -= 3;
            sc >>>= 1;
            sc ^= 0xA5A5;
            ss += sc;
            sb++;
            acc = acc * 17 + sb + ss + sc;
        }
        return acc;
    }

    static long mixArrays(int n) {
        byte[] bs = new byte[16];
        short[] ss = new short[16];
        char[] cs = new char[16];
        long acc = 0;
        for (int i = 0; i < n; i++) {
            int k = i & 15;
            bs[k] += 100 + i;
            ss[k] *= 7;
            ss[k] += 1000 + i;
            cs[k] -= i;
            cs[(k + 3) & 15] >>>= 1;
            bs[(k * 5) & 15] >>= 1;
            ss[(k + 7) & 15] >>>= 2;
            bs[k]++;
            cs[k]--;
            ss[k] <<= 1;
            acc += bs[k] + ss[k] + cs[k];
        }
        for (int k = 0; k < 16; k++) acc = acc * 3 + bs[k] * ss[k] - cs[k];
        return acc;
    }

    public static void main(String[] args) {
        int[] ns = { 1, 2, 3, 10, 100, 5000 };
        for (int i = 0; i < ns.length; i++) {
            System.out.println("locals(" + ns[i] + ") = " + mixLocals(ns[i]));
        }
        NarrowCompound o = new NarrowCompound();
        System.out.println("fields = " + o.mixFields(3000) + " now " + o.fb + " " + o.fs + " " + (int) o.fc);
        System.out.println("statics = " + mixStatics(3000) + " now " + sb + " " + ss + " " + (int) sc);
        System.out.println("arrays = " + mixArrays(4000));

        // the classic cases one by one
        byte b = 10; b += 300; System.out.println("b += 300 -> " + b);
        b = 127; b++; System.out.println("127++ -> " + b);
        b = -128; b--; System.out.println("-128-- -> " + b);
        b = -1; b >>>= 1; System.out.println("(byte)-1 >>>= 1 -> " + b);
        b = -128; b /= -1; System.out.println("-128 /= -1 -> " + b);
        b = 64; b *= 4; System.out.println("64 *= 4 -> " + b);
        short s = -1; s >>>= 1; System.out.println("(short)-1 >>>= 1 -> " + s);
        s = 32767; s += 1; System.out.println("32767 += 1 -> " + s);
        s = -32768; s %= -1; System.out.println("-32768 %= -1 -> " + s);
        s = 1000; s *= 1000; System.out.println("1000 *= 1000 -> " + s);
        char c = 'z'; c *= 2; System.out.println("'z' *= 2 -> " + (int) c);
        c = 0; c--; System.out.println("0-- -> " + (int) c);
        c = 'a'; c += 0x10000; System.out.println("'a' += 0x10000 -> " + c);
        c = 'A'; c += 1.7; System.out.println("'A' += 1.7 -> " + c);
        b = 1; b += 1e10; System.out.println("b += 1e10 -> " + b);
        s = 5; s -= Double.NaN; System.out.println("s -= NaN -> " + s);
        s = 100; s *= 1.5f; System.out.println("100 *= 1.5f -> " + s);
        b = 3; b <<= 33; System.out.println("3 <<= 33 -> " + b);
        b = 3; b <<= -26; System.out.println("3 <<= -26 -> " + b);
        long l = 1; l <<= 65; System.out.println("1L <<= 65 -> " + l);
        int iv = 7; iv += 3.9999999; System.out.println("7 += 3.9999999 -> " + iv);
        iv = Integer.MAX_VALUE; iv += 1.0; System.out.println("MAX += 1.0 -> " + iv);
        c = '0'; c += 9L; System.out.println("'0' += 9L -> " + c);
    }
}
