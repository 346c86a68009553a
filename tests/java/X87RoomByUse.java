// More doubles live in a loop body than the x87 stack holds: ten running
// values updated in turn, each read again only much later in the body, so
// that a full stack must give up the value whose next use lies farthest
// ahead.  The compares between them are plain and their results are summed,
// so whatever form a compare takes the values stay live across it.
public class X87RoomByUse {
    static double[] da = {0.5, -1.25, 3.0, 0.125, -0.75, 2.0, 1.5, -2.5};

    static String ten(int n) {
        double a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i = 9, j = 10;
        int above = 0;
        for (int k = 0; k < n; k++) {
            double x = da[k & 7];
            a = a * 0.5 + x;
            b = b * 0.25 + a;
            c = c * 0.125 + b;
            d = d * 0.5 - c;
            e = e * 0.75 + d;
            f = f * 0.5 - e;
            g = g * 0.25 + f;
            h = h * 0.5 + g;
            i = i * 0.125 - h;
            j = j * 0.5 + i;
            if (a > j) above++;
            if (c < h) above += 2;
            a += j * 0.001;
            b -= i * 0.002;
            c += h * 0.003;
            d -= g * 0.004;
        }
        return above + " " + a + " " + b + " " + c + " " + d + " " + e + " " + f + " " + g + " " + h + " " + i + " " + j;
    }

    static String nine(double[] v, int n) {
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0, s8 = 0;
        for (int k = 0; k < n; k++) {
            double x = v[k % v.length];
            s0 += x;
            s1 += s0 * x;
            s2 += s1 * 0.5;
            s3 += s2 - x;
            s4 += s3 * 0.25;
            s5 += s4 + s0;
            s6 += s5 * 0.125;
            s7 += s6 - s1;
            s8 += s7 * 0.0625 + s2;
        }
        return s0 + " " + s1 + " " + s2 + " " + s3 + " " + s4 + " " + s5 + " " + s6 + " " + s7 + " " + s8;
    }


    public static void main(String[] args) {
        for (int n : new int[] {0, 1, 7, 50})
            System.out.println("ten " + n + " " + ten(n));
        double[] v = {0.0, -0.0, 1.0, -1.0, 1e-300, Double.MIN_VALUE, 3.5};
        for (int n : new int[] {0, 3, 40})
            System.out.println("nine " + n + " " + nine(v, n));
    }
}
