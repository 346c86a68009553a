import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;

// Exact rational arithmetic with long numerators, used for Gaussian
// elimination, Hilbert matrix inverses and harmonic sums.
public class FractionMatrix {
    static final class Fraction implements Comparable {
        final long num, den;

        Fraction(long n, long d) {
            if (d == 0) throw new ArithmeticException("zero denominator");
            if (d < 0) { n = -n; d = -d; }
            long g = gcd(n < 0 ? -n : n, d);
            num = n / g;
            den = d / g;
        }

        static Fraction of(long n) { return new Fraction(n, 1); }

        static long gcd(long a, long b) {
            while (b != 0) {
                long t = a % b;
                a = b;
                b = t;
            }
            return a == 0 ? 1 : a;
        }

        Fraction add(Fraction o) {
            long g = gcd(den, o.den);
            return new Fraction(num * (o.den / g) + o.num * (den / g), den / g * o.den);
        }
        Fraction sub(Fraction o) { return add(o.negate()); }
        Fraction mul(Fraction o) {
            long g1 = gcd(Math.abs(num), o.den), g2 = gcd(Math.abs(o.num), den);
            return new Fraction((num / g1) * (o.num / g2), (den / g2) * (o.den / g1));
        }
        Fraction div(Fraction o) { return mul(new Fraction(o.den, o.num)); }
        Fraction negate() { return new Fraction(-num, den); }
        boolean isZero() { return num == 0; }

        public boolean equals(Object o) {
            if (!(o instanceof Fraction)) return false;
            Fraction f = (Fraction) o;
            return num == f.num && den == f.den;
        }
        public int hashCode() {
            long h = num * 31 + den;
            return (int) (h ^ (h >>> 32));
        }
        public int compareTo(Object o) {
            Fraction f = (Fraction) o;
            long l = num * f.den, r = f.num * den;
            return l < r ? -1 : (l == r ? 0 : 1);
        }
        public String toString() { return den == 1 ? Long.toString(num) : num + "/" + den; }
        double value() { return (double) num / den; }
    }

    static Fraction[][] hilbert(int n) {
        Fraction[][] m = new Fraction[n][n];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                m[i][j] = new Fraction(1, i + j + 1);
        return m;
    }

    static Fraction[][] inverse(Fraction[][] a) {
        int n = a.length;
        Fraction[][] m = new Fraction[n][2 * n];
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) m[i][j] = a[i][j];
            for (int j = 0; j < n; j++) m[i][n + j] = Fraction.of(i == j ? 1 : 0);
        }
        for (int col = 0; col < n; col++) {
            int pivot = col;
            while (pivot < n && m[pivot][col].isZero()) pivot++;
            if (pivot == n) return null;
            Fraction[] t = m[pivot]; m[pivot] = m[col]; m[col] = t;
            Fraction p = m[col][col];
            for (int j = 0; j < 2 * n; j++) m[col][j] = m[col][j].div(p);
            for (int i = 0; i < n; i++) {
                if (i == col || m[i][col].isZero()) continue;
                Fraction f = m[i][col];
                for (int j = 0; j < 2 * n; j++) m[i][j] = m[i][j].sub(f.mul(m[col][j]));
            }
        }
        Fraction[][] inv = new Fraction[n][n];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) inv[i][j] = m[i][n + j];
        return inv;
    }

    static Fraction[][] multiply(Fraction[][] a, Fraction[][] b) {
        int n = a.length;
        Fraction[][] c = new Fraction[n][n];
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                Fraction s = Fraction.of(0);
                for (int k = 0; k < n; k++) s = s.add(a[i][k].mul(b[k][j]));
                c[i][j] = s;
            }
        return c;
    }

    static boolean isIdentity(Fraction[][] m) {
        Fraction one = Fraction.of(1), zero = Fraction.of(0);
        for (int i = 0; i < m.length; i++)
            for (int j = 0; j < m.length; j++)
                if (!m[i][j].equals(i == j ? one : zero)) return false;
        return true;
    }

    public static void main(String[] args) {
        Fraction h = Fraction.of(0);
        for (int i = 1; i <= 30; i++) {
            h = h.add(new Fraction(1, i));
            if (i % 6 == 0) System.out.println("H(" + i + ") = " + h);
        }
        for (int n = 1; n <= 6; n++) {
            Fraction[][] inv = inverse(hilbert(n));
            long sum = 0;
            for (int i = 0; i < n; i++) for (int j = 0; j < n; j++) sum += inv[i][j].num;
            System.out.println("hilbert " + n + ": sum of inverse = " + sum + ", corner = " + inv[n - 1][n - 1]
                + ", identity = " + isIdentity(multiply(hilbert(n), inv)));
        }
        Fraction[][] singular = { { Fraction.of(1), Fraction.of(2) }, { Fraction.of(2), Fraction.of(4) } };
        System.out.println("singular inverse = " + inverse(singular));

        Map counts = new HashMap();
        HashSet seen = new HashSet();
        for (int a = -12; a <= 12; a++) {
            for (int b = 1; b <= 12; b++) {
                Fraction f = new Fraction(a, b);
                seen.add(f);
                Integer c = (Integer) counts.get(f);
                counts.put(f, new Integer(c == null ? 1 : c.intValue() + 1));
            }
        }
        System.out.println("distinct = " + seen.size() + " map = " + counts.size()
            + " 1/2 seen " + counts.get(new Fraction(-3, -6)) + " times, 0 seen " + counts.get(Fraction.of(0)) + " times");

        Fraction[] fs = new Fraction[40];
        for (int i = 0; i < fs.length; i++) fs[i] = new Fraction((i * 37) % 23 - 11, (i % 9) + 1);
        java.util.Arrays.sort(fs);
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < fs.length; i += 5) sb.append(fs[i]).append(' ');
        System.out.println("sorted: " + sb.toString().trim());

        System.out.println("gcd edge: " + Fraction.gcd(0, 0) + " " + Fraction.gcd(Long.MAX_VALUE, 1L << 62)
            + " " + Fraction.gcd(1L << 40, 1L << 20) + " " + new Fraction(Long.MIN_VALUE + 1, -3));
        try {
            new Fraction(1, 2).div(Fraction.of(0));
        } catch (ArithmeticException e) {
            System.out.println("caught " + e.getMessage());
        }
        double approx = 0;
        Fraction cf = Fraction.of(1);
        for (int i = 0; i < 40; i++) cf = Fraction.of(1).add(Fraction.of(1).div(cf));
        approx = cf.value();
        System.out.println("golden ratio ~ " + cf + " = " + approx);
    }
}
