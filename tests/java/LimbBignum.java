// Non-negative big integers held as little-endian int[] limbs of 32 bits,
// with long carries: add, subtract, multiply, multiply and divide by a small
// number, compare, decimal toString and parse; checked with identities.
public class LimbBignum {
    final int[] mag; // little-endian, no leading zero limbs (zero: length 0)

    LimbBignum(int[] m) { mag = strip(m); }

    static int[] strip(int[] m) {
        int n = m.length;
        while (n > 0 && m[n - 1] == 0) n--;
        if (n == m.length) return m;
        int[] r = new int[n];
        System.arraycopy(m, 0, r, 0, n);
        return r;
    }

    static LimbBignum of(long v) {
        return new LimbBignum(new int[] { (int) v, (int) (v >>> 32) });
    }

    static final long MASK = 0xFFFFFFFFL;

    LimbBignum add(LimbBignum o) {
        int[] a = mag, b = o.mag;
        if (a.length < b.length) { int[] t = a; a = b; b = t; }
        int[] r = new int[a.length + 1];
        long carry = 0;
        for (int i = 0; i < a.length; i++) {
            long s = (a[i] & MASK) + (i < b.length ? b[i] & MASK : 0) + carry;
            r[i] = (int) s;
            carry = s >>> 32;
        }
        r[a.length] = (int) carry;
        return new LimbBignum(r);
    }

    // this - o, requires this >= o
    LimbBignum sub(LimbBignum o) {
        int[] r = new int[mag.length];
        long borrow = 0;
        for (int i = 0; i < mag.length; i++) {
            long d = (mag[i] & MASK) - (i < o.mag.length ? o.mag[i] & MASK : 0) - borrow;
            r[i] = (int) d;
            borrow = d < 0 ? 1 : 0;
        }
        if (borrow != 0) throw new ArithmeticException("negative result");
        return new LimbBignum(r);
    }

    LimbBignum mul(LimbBignum o) {
        int[] r = new int[mag.length + o.mag.length];
        for (int i = 0; i < mag.length; i++) {
            long carry = 0, ai = mag[i] & MASK;
            for (int j = 0; j < o.mag.length; j++) {
                long t = ai * (o.mag[j] & MASK) + (r[i + j] & MASK) + carry;
                r[i + j] = (int) t;
                carry = t >>> 32;
            }
            r[i + o.mag.length] = (int) carry;
        }
        return new LimbBignum(r);
    }

    LimbBignum mulSmall(int m) {
        int[] r = new int[mag.length + 1];
        long carry = 0, mm = m & MASK;
        for (int i = 0; i < mag.length; i++) {
            long t = (mag[i] & MASK) * mm + carry;
            r[i] = (int) t;
            carry = t >>> 32;
        }
        r[mag.length] = (int) carry;
        return new LimbBignum(r);
    }

    // quotient by a divisor in 1..2^31-1; the remainder goes into rem[0]
    LimbBignum divSmall(int d, int[] rem) {
        int[] q = new int[mag.length];
        long r = 0;
        for (int i = mag.length - 1; i >= 0; i--) {
            long cur = (r << 32) | (mag[i] & MASK);
            q[i] = (int) (cur / d);
            r = cur % d;
        }
        rem[0] = (int) r;
        return new LimbBignum(q);
    }

    int compareTo(LimbBignum o) {
        if (mag.length != o.mag.length) return mag.length < o.mag.length ? -1 : 1;
        for (int i = mag.length - 1; i >= 0; i--) {
            if (mag[i] != o.mag[i]) return (mag[i] & MASK) < (o.mag[i] & MASK) ? -1 : 1;
        }
        return 0;
    }

    public String toString() {
        if (mag.length == 0) return "0";
        StringBuilder sb = new StringBuilder();
        LimbBignum v = this;
        int[] rem = new int[1];
        while (v.mag.length > 0) {
            v = v.divSmall(1000000000, rem);
            String chunk = Integer.toString(rem[0]);
            if (v.mag.length > 0) for (int k = chunk.length(); k < 9; k++) chunk = "0" + chunk;
            sb.insert(0, chunk);
        }
        return sb.toString();
    }

    static LimbBignum parse(String s) {
        LimbBignum v = of(0);
        for (int i = 0; i < s.length(); i++) v = v.mulSmall(10).add(of(s.charAt(i) - '0'));
        return v;
    }

    static LimbBignum pow(LimbBignum b, int e) {
        LimbBignum r = of(1);
        while (e > 0) {
            if ((e & 1) != 0) r = r.mul(b);
            b = b.mul(b);
            e >>= 1;
        }
        return r;
    }

    static int digitSum(String s) {
        int t = 0;
        for (int i = 0; i < s.length(); i++) t += s.charAt(i) - '0';
        return t;
    }

    public static void main(String[] args) {
        LimbBignum f = of(1);
        for (int i = 2; i <= 120; i++) {
            f = f.mulSmall(i);
            if (i == 20 || i == 21 || i == 50 || i == 100 || i == 120)
                System.out.println(i + "! = " + f + " limbs=" + f.mag.length);
        }
        // divide 120! back down
        LimbBignum g = f;
        int[] rem = new int[1];
        int bad = 0;
        for (int i = 120; i >= 2; i--) {
            g = g.divSmall(i, rem);
            if (rem[0] != 0) bad++;
        }
        System.out.println("120!/120/.../2 = " + g + " nonzero remainders=" + bad);

        System.out.println("2^64 = " + pow(of(2), 64));
        System.out.println("2^200 = " + pow(of(2), 200));
        System.out.println("3^100 = " + pow(of(3), 100));
        LimbBignum m = of(-1L); // 2^64-1
        System.out.println("(2^64-1)^2 = " + m.mul(m));
        System.out.println("(2^64-1)^2 + 2*(2^64-1) + 1 = " + m.mul(m).add(m).add(m).add(of(1)));
        System.out.println("2^128 - (2^64-1)^2 = " + pow(of(2), 128).sub(m.mul(m)));

        // Fibonacci and the Cassini identity F(n-1)F(n+1) - F(n)^2 = (-1)^n
        LimbBignum a = of(0), b = of(1);
        for (int n = 1; n <= 500; n++) {
            LimbBignum c = a.add(b);
            a = b;
            b = c;
            if (n % 100 == 0) {
                // a = F(n), b = F(n+1), F(n-1) = b - a
                LimbBignum fm1 = b.sub(a);
                LimbBignum lhs = fm1.mul(b), rhs = a.mul(a);
                int cmp = lhs.compareTo(rhs);
                String diff = cmp >= 0 ? lhs.sub(rhs).toString() : "-" + rhs.sub(lhs);
                String fs = a.toString();
                System.out.println("F(" + n + ") digits=" + fs.length() + " digitsum=" + digitSum(fs)
                        + " cassini=" + diff);
            }
        }

        // parse / print round trips with edge digits
        String[] nums = { "0", "1", "4294967295", "4294967296", "18446744073709551615", "18446744073709551616",
                "1000000000", "999999999999999999999999999", "100000000000000000000000000000000000001" };
        for (int i = 0; i < nums.length; i++) {
            LimbBignum v = parse(nums[i]);
            LimbBignum sq = v.mul(v);
            int[] r7 = new int[1];
            LimbBignum q = sq.divSmall(7, r7);
            boolean back = q.mulSmall(7).add(of(r7[0])).compareTo(sq) == 0;
            System.out.println(nums[i] + " -> " + v + " sq=" + sq + " mod7=" + r7[0] + " back=" + back);
        }
        try {
            of(1).sub(of(2));
        } catch (ArithmeticException e) {
            System.out.println("caught " + e.getMessage());
        }
        int[] r = new int[1];
        System.out.println("max div: " + pow(of(10), 30).divSmall(Integer.MAX_VALUE, r) + " r=" + r[0]);
    }
}
