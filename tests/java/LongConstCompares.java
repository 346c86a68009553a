// Long values compared with constants: every condition against 0, +-1,
// the int limits, the long limits and values whose words differ in only
// the low or only the high word, with the constant on either side; masks
// with zero and nonzero high words; the three-way compare; modular power.
public class LongConstCompares {
    static final long[] VALUES = {
        0L, 1L, -1L, 2L, -2L, 2147483647L, 2147483648L, -2147483648L, -2147483649L,
        0x7FFFFFFEL, 0x80000001L, 0xFFFFFFFEL, 0xFFFFFFFFL, 0x100000000L, 0x100000001L, 0xFFFFFFFFFL,
        Long.MAX_VALUE, Long.MAX_VALUE - 1, Long.MIN_VALUE, Long.MIN_VALUE + 1,
        0x123456789L, 0x123456788L, 0x12345678AL, 0x023456789L, 0x223456789L, 0x1F23456789L,
        0x1A3456789L, 0x100000000L + 0x80000000L, -0x100000000L, -0xFFFFFFFFL, -0x100000001L,
        0x7FFFFFFF00000000L, 0x7FFFFFFF00000001L, 0x7FFFFFFEFFFFFFFFL, 0xFFFFFFFF80000000L,
        1000000006L, 1000000007L, 1000000008L, 0x8000000000000001L,
    };

    // against 0L
    static int c0(long x) {
        int m = 0;
        if (x == 0L) m |= 1;
        if (x != 0L) m |= 2;
        if (x < 0L) m |= 4;
        if (x <= 0L) m |= 8;
        if (x > 0L) m |= 16;
        if (x >= 0L) m |= 32;
        if (0L == x) m |= 64;
        if (0L != x) m |= 128;
        if (0L < x) m |= 256;
        if (0L <= x) m |= 512;
        if (0L > x) m |= 1024;
        if (0L >= x) m |= 2048;
        return m;
    }
    static int n0(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0L) n += 1;
            if (v[j] != 0L) n += 8;
            if (v[j] < 0L) n += 64;
            if (v[j] <= 0L) n += 512;
            if (v[j] > 0L) n += 4096;
            if (v[j] >= 0L) n += 32768;
        }
        return n;
    }
    // against 1L
    static int c1(long x) {
        int m = 0;
        if (x == 1L) m |= 1;
        if (x != 1L) m |= 2;
        if (x < 1L) m |= 4;
        if (x <= 1L) m |= 8;
        if (x > 1L) m |= 16;
        if (x >= 1L) m |= 32;
        if (1L == x) m |= 64;
        if (1L != x) m |= 128;
        if (1L < x) m |= 256;
        if (1L <= x) m |= 512;
        if (1L > x) m |= 1024;
        if (1L >= x) m |= 2048;
        return m;
    }
    static int n1(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 1L) n += 1;
            if (v[j] != 1L) n += 8;
            if (v[j] < 1L) n += 64;
            if (v[j] <= 1L) n += 512;
            if (v[j] > 1L) n += 4096;
            if (v[j] >= 1L) n += 32768;
        }
        return n;
    }
    // against -1L
    static int c2(long x) {
        int m = 0;
        if (x == -1L) m |= 1;
        if (x != -1L) m |= 2;
        if (x < -1L) m |= 4;
        if (x <= -1L) m |= 8;
        if (x > -1L) m |= 16;
        if (x >= -1L) m |= 32;
        if (-1L == x) m |= 64;
        if (-1L != x) m |= 128;
        if (-1L < x) m |= 256;
        if (-1L <= x) m |= 512;
        if (-1L > x) m |= 1024;
        if (-1L >= x) m |= 2048;
        return m;
    }
    static int n2(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == -1L) n += 1;
            if (v[j] != -1L) n += 8;
            if (v[j] < -1L) n += 64;
            if (v[j] <= -1L) n += 512;
            if (v[j] > -1L) n += 4096;
            if (v[j] >= -1L) n += 32768;
        }
        return n;
    }
    // against 2147483647L
    static int c3(long x) {
        int m = 0;
        if (x == 2147483647L) m |= 1;
        if (x != 2147483647L) m |= 2;
        if (x < 2147483647L) m |= 4;
        if (x <= 2147483647L) m |= 8;
        if (x > 2147483647L) m |= 16;
        if (x >= 2147483647L) m |= 32;
        if (2147483647L == x) m |= 64;
        if (2147483647L != x) m |= 128;
        if (2147483647L < x) m |= 256;
        if (2147483647L <= x) m |= 512;
        if (2147483647L > x) m |= 1024;
        if (2147483647L >= x) m |= 2048;
        return m;
    }
    static int n3(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 2147483647L) n += 1;
            if (v[j] != 2147483647L) n += 8;
            if (v[j] < 2147483647L) n += 64;
            if (v[j] <= 2147483647L) n += 512;
            if (v[j] > 2147483647L) n += 4096;
            if (v[j] >= 2147483647L) n += 32768;
        }
        return n;
    }
    // against -2147483648L
    static int c4(long x) {
        int m = 0;
        if (x == -2147483648L) m |= 1;
        if (x != -2147483648L) m |= 2;
        if (x < -2147483648L) m |= 4;
        if (x <= -2147483648L) m |= 8;
        if (x > -2147483648L) m |= 16;
        if (x >= -2147483648L) m |= 32;
        if (-2147483648L == x) m |= 64;
        if (-2147483648L != x) m |= 128;
        if (-2147483648L < x) m |= 256;
        if (-2147483648L <= x) m |= 512;
        if (-2147483648L > x) m |= 1024;
        if (-2147483648L >= x) m |= 2048;
        return m;
    }
    static int n4(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == -2147483648L) n += 1;
            if (v[j] != -2147483648L) n += 8;
            if (v[j] < -2147483648L) n += 64;
            if (v[j] <= -2147483648L) n += 512;
            if (v[j] > -2147483648L) n += 4096;
            if (v[j] >= -2147483648L) n += 32768;
        }
        return n;
    }
    // against 0x80000000L
    static int c5(long x) {
        int m = 0;
        if (x == 0x80000000L) m |= 1;
        if (x != 0x80000000L) m |= 2;
        if (x < 0x80000000L) m |= 4;
        if (x <= 0x80000000L) m |= 8;
        if (x > 0x80000000L) m |= 16;
        if (x >= 0x80000000L) m |= 32;
        if (0x80000000L == x) m |= 64;
        if (0x80000000L != x) m |= 128;
        if (0x80000000L < x) m |= 256;
        if (0x80000000L <= x) m |= 512;
        if (0x80000000L > x) m |= 1024;
        if (0x80000000L >= x) m |= 2048;
        return m;
    }
    static int n5(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0x80000000L) n += 1;
            if (v[j] != 0x80000000L) n += 8;
            if (v[j] < 0x80000000L) n += 64;
            if (v[j] <= 0x80000000L) n += 512;
            if (v[j] > 0x80000000L) n += 4096;
            if (v[j] >= 0x80000000L) n += 32768;
        }
        return n;
    }
    // against 0xFFFFFFFFL
    static int c6(long x) {
        int m = 0;
        if (x == 0xFFFFFFFFL) m |= 1;
        if (x != 0xFFFFFFFFL) m |= 2;
        if (x < 0xFFFFFFFFL) m |= 4;
        if (x <= 0xFFFFFFFFL) m |= 8;
        if (x > 0xFFFFFFFFL) m |= 16;
        if (x >= 0xFFFFFFFFL) m |= 32;
        if (0xFFFFFFFFL == x) m |= 64;
        if (0xFFFFFFFFL != x) m |= 128;
        if (0xFFFFFFFFL < x) m |= 256;
        if (0xFFFFFFFFL <= x) m |= 512;
        if (0xFFFFFFFFL > x) m |= 1024;
        if (0xFFFFFFFFL >= x) m |= 2048;
        return m;
    }
    static int n6(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0xFFFFFFFFL) n += 1;
            if (v[j] != 0xFFFFFFFFL) n += 8;
            if (v[j] < 0xFFFFFFFFL) n += 64;
            if (v[j] <= 0xFFFFFFFFL) n += 512;
            if (v[j] > 0xFFFFFFFFL) n += 4096;
            if (v[j] >= 0xFFFFFFFFL) n += 32768;
        }
        return n;
    }
    // against Long.MAX_VALUE
    static int c7(long x) {
        int m = 0;
        if (x == Long.MAX_VALUE) m |= 1;
        if (x != Long.MAX_VALUE) m |= 2;
        if (x < Long.MAX_VALUE) m |= 4;
        if (x <= Long.MAX_VALUE) m |= 8;
        if (x > Long.MAX_VALUE) m |= 16;
        if (x >= Long.MAX_VALUE) m |= 32;
        if (Long.MAX_VALUE == x) m |= 64;
        if (Long.MAX_VALUE != x) m |= 128;
        if (Long.MAX_VALUE < x) m |= 256;
        if (Long.MAX_VALUE <= x) m |= 512;
        if (Long.MAX_VALUE > x) m |= 1024;
        if (Long.MAX_VALUE >= x) m |= 2048;
        return m;
    }
    static int n7(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == Long.MAX_VALUE) n += 1;
            if (v[j] != Long.MAX_VALUE) n += 8;
            if (v[j] < Long.MAX_VALUE) n += 64;
            if (v[j] <= Long.MAX_VALUE) n += 512;
            if (v[j] > Long.MAX_VALUE) n += 4096;
            if (v[j] >= Long.MAX_VALUE) n += 32768;
        }
        return n;
    }
    // against Long.MIN_VALUE
    static int c8(long x) {
        int m = 0;
        if (x == Long.MIN_VALUE) m |= 1;
        if (x != Long.MIN_VALUE) m |= 2;
        if (x < Long.MIN_VALUE) m |= 4;
        if (x <= Long.MIN_VALUE) m |= 8;
        if (x > Long.MIN_VALUE) m |= 16;
        if (x >= Long.MIN_VALUE) m |= 32;
        if (Long.MIN_VALUE == x) m |= 64;
        if (Long.MIN_VALUE != x) m |= 128;
        if (Long.MIN_VALUE < x) m |= 256;
        if (Long.MIN_VALUE <= x) m |= 512;
        if (Long.MIN_VALUE > x) m |= 1024;
        if (Long.MIN_VALUE >= x) m |= 2048;
        return m;
    }
    static int n8(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == Long.MIN_VALUE) n += 1;
            if (v[j] != Long.MIN_VALUE) n += 8;
            if (v[j] < Long.MIN_VALUE) n += 64;
            if (v[j] <= Long.MIN_VALUE) n += 512;
            if (v[j] > Long.MIN_VALUE) n += 4096;
            if (v[j] >= Long.MIN_VALUE) n += 32768;
        }
        return n;
    }
    // against 0x100000000L
    static int c9(long x) {
        int m = 0;
        if (x == 0x100000000L) m |= 1;
        if (x != 0x100000000L) m |= 2;
        if (x < 0x100000000L) m |= 4;
        if (x <= 0x100000000L) m |= 8;
        if (x > 0x100000000L) m |= 16;
        if (x >= 0x100000000L) m |= 32;
        if (0x100000000L == x) m |= 64;
        if (0x100000000L != x) m |= 128;
        if (0x100000000L < x) m |= 256;
        if (0x100000000L <= x) m |= 512;
        if (0x100000000L > x) m |= 1024;
        if (0x100000000L >= x) m |= 2048;
        return m;
    }
    static int n9(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0x100000000L) n += 1;
            if (v[j] != 0x100000000L) n += 8;
            if (v[j] < 0x100000000L) n += 64;
            if (v[j] <= 0x100000000L) n += 512;
            if (v[j] > 0x100000000L) n += 4096;
            if (v[j] >= 0x100000000L) n += 32768;
        }
        return n;
    }
    // against 0x123456789L
    static int c10(long x) {
        int m = 0;
        if (x == 0x123456789L) m |= 1;
        if (x != 0x123456789L) m |= 2;
        if (x < 0x123456789L) m |= 4;
        if (x <= 0x123456789L) m |= 8;
        if (x > 0x123456789L) m |= 16;
        if (x >= 0x123456789L) m |= 32;
        if (0x123456789L == x) m |= 64;
        if (0x123456789L != x) m |= 128;
        if (0x123456789L < x) m |= 256;
        if (0x123456789L <= x) m |= 512;
        if (0x123456789L > x) m |= 1024;
        if (0x123456789L >= x) m |= 2048;
        return m;
    }
    static int n10(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0x123456789L) n += 1;
            if (v[j] != 0x123456789L) n += 8;
            if (v[j] < 0x123456789L) n += 64;
            if (v[j] <= 0x123456789L) n += 512;
            if (v[j] > 0x123456789L) n += 4096;
            if (v[j] >= 0x123456789L) n += 32768;
        }
        return n;
    }
    // against 0x123456788L
    static int c11(long x) {
        int m = 0;
        if (x == 0x123456788L) m |= 1;
        if (x != 0x123456788L) m |= 2;
        if (x < 0x123456788L) m |= 4;
        if (x <= 0x123456788L) m |= 8;
        if (x > 0x123456788L) m |= 16;
        if (x >= 0x123456788L) m |= 32;
        if (0x123456788L == x) m |= 64;
        if (0x123456788L != x) m |= 128;
        if (0x123456788L < x) m |= 256;
        if (0x123456788L <= x) m |= 512;
        if (0x123456788L > x) m |= 1024;
        if (0x123456788L >= x) m |= 2048;
        return m;
    }
    static int n11(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0x123456788L) n += 1;
            if (v[j] != 0x123456788L) n += 8;
            if (v[j] < 0x123456788L) n += 64;
            if (v[j] <= 0x123456788L) n += 512;
            if (v[j] > 0x123456788L) n += 4096;
            if (v[j] >= 0x123456788L) n += 32768;
        }
        return n;
    }
    // against 0x223456789L
    static int c12(long x) {
        int m = 0;
        if (x == 0x223456789L) m |= 1;
        if (x != 0x223456789L) m |= 2;
        if (x < 0x223456789L) m |= 4;
        if (x <= 0x223456789L) m |= 8;
        if (x > 0x223456789L) m |= 16;
        if (x >= 0x223456789L) m |= 32;
        if (0x223456789L == x) m |= 64;
        if (0x223456789L != x) m |= 128;
        if (0x223456789L < x) m |= 256;
        if (0x223456789L <= x) m |= 512;
        if (0x223456789L > x) m |= 1024;
        if (0x223456789L >= x) m |= 2048;
        return m;
    }
    static int n12(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0x223456789L) n += 1;
            if (v[j] != 0x223456789L) n += 8;
            if (v[j] < 0x223456789L) n += 64;
            if (v[j] <= 0x223456789L) n += 512;
            if (v[j] > 0x223456789L) n += 4096;
            if (v[j] >= 0x223456789L) n += 32768;
        }
        return n;
    }
    // against -0x100000000L
    static int c13(long x) {
        int m = 0;
        if (x == -0x100000000L) m |= 1;
        if (x != -0x100000000L) m |= 2;
        if (x < -0x100000000L) m |= 4;
        if (x <= -0x100000000L) m |= 8;
        if (x > -0x100000000L) m |= 16;
        if (x >= -0x100000000L) m |= 32;
        if (-0x100000000L == x) m |= 64;
        if (-0x100000000L != x) m |= 128;
        if (-0x100000000L < x) m |= 256;
        if (-0x100000000L <= x) m |= 512;
        if (-0x100000000L > x) m |= 1024;
        if (-0x100000000L >= x) m |= 2048;
        return m;
    }
    static int n13(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == -0x100000000L) n += 1;
            if (v[j] != -0x100000000L) n += 8;
            if (v[j] < -0x100000000L) n += 64;
            if (v[j] <= -0x100000000L) n += 512;
            if (v[j] > -0x100000000L) n += 4096;
            if (v[j] >= -0x100000000L) n += 32768;
        }
        return n;
    }
    // against 0x7FFFFFFF00000000L
    static int c14(long x) {
        int m = 0;
        if (x == 0x7FFFFFFF00000000L) m |= 1;
        if (x != 0x7FFFFFFF00000000L) m |= 2;
        if (x < 0x7FFFFFFF00000000L) m |= 4;
        if (x <= 0x7FFFFFFF00000000L) m |= 8;
        if (x > 0x7FFFFFFF00000000L) m |= 16;
        if (x >= 0x7FFFFFFF00000000L) m |= 32;
        if (0x7FFFFFFF00000000L == x) m |= 64;
        if (0x7FFFFFFF00000000L != x) m |= 128;
        if (0x7FFFFFFF00000000L < x) m |= 256;
        if (0x7FFFFFFF00000000L <= x) m |= 512;
        if (0x7FFFFFFF00000000L > x) m |= 1024;
        if (0x7FFFFFFF00000000L >= x) m |= 2048;
        return m;
    }
    static int n14(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 0x7FFFFFFF00000000L) n += 1;
            if (v[j] != 0x7FFFFFFF00000000L) n += 8;
            if (v[j] < 0x7FFFFFFF00000000L) n += 64;
            if (v[j] <= 0x7FFFFFFF00000000L) n += 512;
            if (v[j] > 0x7FFFFFFF00000000L) n += 4096;
            if (v[j] >= 0x7FFFFFFF00000000L) n += 32768;
        }
        return n;
    }
    // against 1000000007L
    static int c15(long x) {
        int m = 0;
        if (x == 1000000007L) m |= 1;
        if (x != 1000000007L) m |= 2;
        if (x < 1000000007L) m |= 4;
        if (x <= 1000000007L) m |= 8;
        if (x > 1000000007L) m |= 16;
        if (x >= 1000000007L) m |= 32;
        if (1000000007L == x) m |= 64;
        if (1000000007L != x) m |= 128;
        if (1000000007L < x) m |= 256;
        if (1000000007L <= x) m |= 512;
        if (1000000007L > x) m |= 1024;
        if (1000000007L >= x) m |= 2048;
        return m;
    }
    static int n15(long[] v) {
        int n = 0;
        for (int j = 0; j < v.length; j++) {
            if (v[j] == 1000000007L) n += 1;
            if (v[j] != 1000000007L) n += 8;
            if (v[j] < 1000000007L) n += 64;
            if (v[j] <= 1000000007L) n += 512;
            if (v[j] > 1000000007L) n += 4096;
            if (v[j] >= 1000000007L) n += 32768;
        }
        return n;
    }
    static int masks(long x) {
        int m = 0;
        if ((x & 1L) != 0) m |= 1;
        if ((x & 1L) == 0) m |= 2;
        if ((x & 0xFFL) != 0) m |= 4;
        if ((x & 0xFFL) == 0) m |= 8;
        if ((x & 0x80000000L) != 0) m |= 16;
        if ((x & 0x80000000L) == 0) m |= 32;
        if ((x & 0xFFFFFFFFL) != 0) m |= 64;
        if ((x & 0xFFFFFFFFL) == 0) m |= 128;
        if ((x & 0x100000000L) != 0) m |= 256;
        if ((x & 0x100000000L) == 0) m |= 512;
        if ((x & 0xFFFFFFFF00000000L) != 0) m |= 1024;
        if ((x & 0xFFFFFFFF00000000L) == 0) m |= 2048;
        if ((x & -1L) != 0) m |= 4096;
        if ((x & -1L) == 0) m |= 8192;
        if ((x & 0x8000000000000001L) != 0) m |= 16384;
        if ((x & 0x8000000000000001L) == 0) m |= 32768;
        if ((x & 0L) != 0) m |= 65536;
        if ((x & 0L) == 0) m |= 131072;
        return m;
    }
    // Results whose high word is known or not wanted.
    static long words(long x) {
        long h = 0;
        h = h * 31 + (int) (x & 0xFFFF00000000FFFFL);
        h = h * 31 + (int) (x + 0x100000001L);
        h = h * 31 + (int) (x - 7L);
        h = h * 31 + (int) (x ^ -1L);
        h = h * 31 + (int) (x | 0x8000000000000000L);
        h = h * 31 + (x & 0x7FFFFFFFL);
        h = h * 31 + (x & 0xFFFFFFFFL);
        h = h * 31 + (x | 0xFFFFFFFF00000000L);
        h = h * 31 + (x | -2L);
        long y = x & 3L;
        h = h * 31 + (y > 1 ? y : -y);
        h = h * 31 + ((x & 0xFFL) + 1);
        return h;
    }
    // Three-way compares kept as values.
    static int sgn(long x, long c) {
        return x < c ? -1 : x == c ? 0 : 1;
    }
    static int three(long x) {
        int r = 0;
        r = r * 3 + sgn(x, 0L) + 1;
        r = r * 3 + sgn(x, 0x100000000L) + 1;
        r = r * 3 + sgn(x, -1L) + 1;
        r = r * 3 + sgn(x, 0x80000000L) + 1;
        r = r * 3 + sgn(x, Long.MIN_VALUE) + 1;
        r = r * 3 + sgn(x, Long.MAX_VALUE) + 1;
        return r;
    }
    static boolean[] flags(long x) {
        boolean[] b = new boolean[4];
        b[0] = x > 0x123456789L;
        b[1] = 0x123456789L >= x;
        b[2] = x != 0xFFFFFFFFL;
        b[3] = Long.MIN_VALUE == x;
        return b;
    }
    static long modpow(long base, long exp, long mod) {
        long result = 1;
        base %= mod;
        while (exp > 0) {
            if ((exp & 1) != 0) result = result * base % mod;
            base = base * base % mod;
            exp >>= 1;
        }
        return result;
    }
    static int count(long from, long to) {
        int n = 0;
        for (long i = from; i <= to; i++) n++;
        for (long i = to; i > from; i--) n++;
        return n;
    }
    public static void main(String[] args) {
        long[] v = VALUES;
        {
            StringBuilder sb = new StringBuilder("0L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c0(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n0(v));
        }
        {
            StringBuilder sb = new StringBuilder("1L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c1(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n1(v));
        }
        {
            StringBuilder sb = new StringBuilder("-1L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c2(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n2(v));
        }
        {
            StringBuilder sb = new StringBuilder("2147483647L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c3(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n3(v));
        }
        {
            StringBuilder sb = new StringBuilder("-2147483648L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c4(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n4(v));
        }
        {
            StringBuilder sb = new StringBuilder("0x80000000L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c5(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n5(v));
        }
        {
            StringBuilder sb = new StringBuilder("0xFFFFFFFFL:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c6(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n6(v));
        }
        {
            StringBuilder sb = new StringBuilder("Long.MAX_VALUE:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c7(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n7(v));
        }
        {
            StringBuilder sb = new StringBuilder("Long.MIN_VALUE:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c8(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n8(v));
        }
        {
            StringBuilder sb = new StringBuilder("0x100000000L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c9(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n9(v));
        }
        {
            StringBuilder sb = new StringBuilder("0x123456789L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c10(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n10(v));
        }
        {
            StringBuilder sb = new StringBuilder("0x123456788L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c11(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n11(v));
        }
        {
            StringBuilder sb = new StringBuilder("0x223456789L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c12(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n12(v));
        }
        {
            StringBuilder sb = new StringBuilder("-0x100000000L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c13(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n13(v));
        }
        {
            StringBuilder sb = new StringBuilder("0x7FFFFFFF00000000L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c14(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n14(v));
        }
        {
            StringBuilder sb = new StringBuilder("1000000007L:");
            for (int j = 0; j < v.length; j++) sb.append(' ').append(Integer.toHexString(c15(v[j])));
            System.out.println(sb);
            System.out.println("  loop " + n15(v));
        }
        for (int j = 0; j < v.length; j++) {
            boolean[] b = flags(v[j]);
            System.out.println(Long.toHexString(v[j]) + " masks " + Integer.toHexString(masks(v[j]))
                + " words " + words(v[j]) + " three " + three(v[j])
                + " flags " + b[0] + b[1] + b[2] + b[3]);
        }
        long acc = 0;
        for (int i = 0; i < 200; i++) {
            long a = (0x9E3779B97F4A7C15L * (i + 1)) >>> 20;
            acc = acc * 31 + modpow(a, i, 1000000007L);
            acc ^= modpow(a, 0x100000000L + i, 998244353L);
            acc += modpow(a, -i, 7L);
        }
        System.out.println("modpow " + acc);
        System.out.println("count " + count(0xFFFFFFF0L, 0x10000000FL) + " " + count(-5L, 5L)
            + " " + count(Long.MAX_VALUE - 3, Long.MAX_VALUE - 1) + " " + count(0x7FFFFFF8L, 0x80000008L));
    }
}
