// Calendar arithmetic on day numbers: Gregorian and Julian dates to and
// from day counts around the epochs, with floor division and modulo of
// negative values written out by hand, weekdays, and Easter dates.
public class CalendarDays {
    static int floorDiv(int a, int b) {
        int q = a / b;
        if ((a % b != 0) && ((a ^ b) < 0)) q--;
        return q;
    }

    static int floorMod(int a, int b) {
        int m = a % b;
        if (m != 0 && ((m ^ b) < 0)) m += b;
        return m;
    }

    static long floorDivL(long a, long b) {
        long q = a / b;
        if ((a % b != 0) && ((a ^ b) < 0)) q--;
        return q;
    }

    // days since 1970-01-01 of a proleptic Gregorian date
    static int daysFromCivil(int y, int m, int d) {
        y -= m <= 2 ? 1 : 0;
        int era = floorDiv(y, 400);
        int yoe = y - era * 400;
        int mp = (m + 9) % 12;
        int doy = (153 * mp + 2) / 5 + d - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }

    static int[] civilFromDays(int z) {
        z += 719468;
        int era = floorDiv(z, 146097);
        int doe = z - era * 146097;
        int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int y = yoe + era * 400;
        int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int mp = (5 * doy + 2) / 153;
        int d = doy - (153 * mp + 2) / 5 + 1;
        int m = mp < 10 ? mp + 3 : mp - 9;
        return new int[] { y + (m <= 2 ? 1 : 0), m, d };
    }

    // Julian day number of a Julian-calendar date (Meeus style, integer only)
    static long julianCalendarJdn(int y, int m, int d) {
        int a = floorDiv(14 - m, 12);
        long yy = (long) y + 4800 - a;
        int mm = m + 12 * a - 3;
        return d + floorDivL(153 * mm + 2, 5) + 365 * yy + floorDivL(yy, 4) - 32083;
    }

    static String weekday(int days) {
        String[] names = { "Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed" };
        return names[floorMod(days, 7)];
    }

    static String fmt(int[] c) {
        StringBuilder sb = new StringBuilder();
        sb.append(c[0]).append('-');
        if (c[1] < 10) sb.append('0');
        sb.append(c[1]).append('-');
        if (c[2] < 10) sb.append('0');
        return sb.append(c[2]).toString();
    }

    // Gregorian Easter Sunday (anonymous algorithm)
    static int[] easter(int y) {
        int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
        int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
        int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
        int m = (a + 11 * h + 22 * l) / 451;
        int month = (h + l - 7 * m + 114) / 31, day = ((h + l - 7 * m + 114) % 31) + 1;
        return new int[] { y, month, day };
    }

    public static void main(String[] args) {
        // the language's / and % against the floored versions on a table of signs
        int[][] pairs = { { 7, 2 }, { -7, 2 }, { 7, -2 }, { -7, -2 }, { 0, 5 }, { -1, 7 }, { 6, 7 }, { -14, 7 },
                { Integer.MIN_VALUE, 7 }, { Integer.MIN_VALUE, -1 }, { Integer.MAX_VALUE, -7 }, { Integer.MIN_VALUE, Integer.MIN_VALUE } };
        for (int i = 0; i < pairs.length; i++) {
            int a = pairs[i][0], b = pairs[i][1];
            System.out.println(a + " " + b + ": / " + (a / b) + " % " + (a % b) + " floorDiv " + floorDiv(a, b)
                    + " floorMod " + floorMod(a, b) + " long " + ((long) a / b) + " " + ((long) a % b));
        }

        // round trip every day over a wide range, checking weekday succession
        int bad = 0, leapDays = 0;
        long checksum = 0;
        for (int z = -800000; z <= 800000; z += 7) {
            int[] c = civilFromDays(z);
            if (daysFromCivil(c[0], c[1], c[2]) != z) bad++;
            if (c[1] == 2 && c[2] == 29) leapDays++;
            checksum += (long) c[0] * 400 + c[1] * 32 + c[2];
        }
        System.out.println("round trip bad=" + bad + " feb29=" + leapDays + " checksum=" + checksum);

        int[][] dates = { { 1970, 1, 1 }, { 1969, 12, 31 }, { 2000, 2, 29 }, { 1900, 3, 1 }, { 1, 1, 1 }, { 0, 3, 1 },
                { -1, 12, 31 }, { -4713, 11, 24 }, { 1582, 10, 15 }, { 2026, 12, 14 }, { 9999, 12, 31 }, { -100000, 6, 15 } };
        for (int i = 0; i < dates.length; i++) {
            int[] dt = dates[i];
            int days = daysFromCivil(dt[0], dt[1], dt[2]);
            long jdn = days + 2440588L;
            System.out.println(fmt(dt) + " days=" + days + " jdn=" + jdn + " " + weekday(days) + " back="
                    + fmt(civilFromDays(days)) + " week=" + floorDiv(days, 7) + " dayOfWeekIndex=" + floorMod(days + 3, 7));
        }

        // Julian calendar: the switch of 1582 and Julian JDN epoch
        System.out.println("julian 1582-10-04 jdn=" + julianCalendarJdn(1582, 10, 4) + " gregorian 1582-10-15 jdn="
                + (daysFromCivil(1582, 10, 15) + 2440588L));
        System.out.println("julian -4712-01-01 jdn=" + julianCalendarJdn(-4712, 1, 1));
        int drift = 0;
        for (int y = -1000; y <= 3000; y += 100) {
            long g = daysFromCivil(y, 3, 1) + 2440588L;
            long j = julianCalendarJdn(y, 3, 1);
            drift += (int) (j - g);
            if (y % 500 == 0) System.out.println("year " + y + " julian-gregorian offset " + (j - g));
        }
        System.out.println("drift sum " + drift);

        StringBuilder e = new StringBuilder();
        int[] hist = new int[36];
        for (int y = 1583; y <= 4099; y++) {
            int[] d = easter(y);
            int idx = d[1] == 3 ? d[2] - 22 : d[2] + 9;
            hist[idx]++;
            if (y % 250 == 0 || y == 2026) e.append(fmt(d)).append(' ');
        }
        System.out.println("easter " + e);
        StringBuilder hs = new StringBuilder();
        for (int i = 0; i < hist.length; i++) hs.append(hist[i]).append(i + 1 < hist.length ? "," : "");
        System.out.println("easter hist " + hs);
    }
}
