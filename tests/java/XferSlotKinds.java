// Long loops that continue in compiled code while a local slot that javac
// reuses holds one kind of value or another: int and double, long and
// double, float and int, reference and float, a double whose second word is
// an int elsewhere.  The compiled code keeps such a slot in two locals, one
// per register class, so the handover must pick the one the slot holds at
// the loop where the interpreter stops.  Every method runs once; its first
// loop nest is short and its second long, so that a low threshold transfers
// in the first nest and the default threshold in the second, and each kind
// of a reused slot is carried over in one of the two.
public class XferSlotKinds {
    static int seven() { return 7; }

    // Slot 1: an int in the first nest, a double in the second.
    static double intThenDouble(double[] r) {
        double sum = 0;
        {
            int k = seven();
            for (int i = 0; i < 40; i++)
                for (int j = 0; j < 3; j++)
                    k += i ^ j;
            sum += k;
        }
        {
            double d = -1766391199.0 / seven();
            for (int i = 0; i < r.length; i++) {
                for (int j = 0; j < 4; j++)
                    d += 0.25 * j;
                r[i] = Math.signum(124470265.0 + d) * d / 1.0e9;
            }
            sum += d;
        }
        for (int i = 0; i < r.length; i++)
            sum += r[i];
        return sum;
    }

    // A double in slots 1-2 live across the loop, slot 1 an int afterwards.
    static double doubleLiveThenInt(double[] r) {
        {
            double d = -seven() * 251.5;
            for (int i = 0; i < r.length; i++) {
                int k = -1;
                while (++k < 4) { }
                r[i] = -(Math.signum(1000.0 + d) / -3.0) + d * 1.0e-3;
            }
        }
        int j = r.length;
        r[0] += j;
        double s = 0;
        for (int i = 0; i < r.length; i++)
            s += r[i];
        return s;
    }

    // Slots 1-2: a long in the first nest, a double in the second.
    static double longThenDouble(int n) {
        double out = 0;
        {
            long acc = 0x1234567890L;
            for (int i = 0; i < 30; i++)
                for (int j = 0; j < 3; j++)
                    acc = acc * 31 + (i ^ j);
            out += acc % 1000003;
        }
        {
            double x = 0.5;
            for (int i = 0; i < n; i++)
                for (int j = 0; j < 3; j++)
                    x = x * 0.999 + j * 0.125;
            out += x;
        }
        return out;
    }

    // Slots 1-2: a double in the first nest, a long in the second.
    static long doubleThenLong(int n) {
        long out = 0;
        {
            double x = 1.5;
            for (int i = 0; i < 30; i++)
                for (int j = 0; j < 3; j++)
                    x = x * 1.001 + j;
            out += (long) (x * 1000);
        }
        {
            long acc = -77;
            for (int i = 0; i < n; i++)
                for (int j = 0; j < 3; j++)
                    acc = acc * 1103515245L + 12345 + j;
            out ^= acc;
        }
        return out;
    }

    // Slot 1: a float live across the long loop, then an int.
    static float floatThenInt(int n) {
        float f = seven() * 1.25f;
        float g = 0;
        for (int i = 0; i < n; i++) {
            int k = 0;
            while (++k < 3) { }
            g = g * 0.5f + f;
        }
        int m = n / 3;
        return g + m;
    }

    // Slot 1: a string in the first nest, a float in the second.
    static float refThenFloat(int n) {
        float out = 0;
        {
            String s = "kinds" + seven();
            for (int i = 0; i < 30; i++)
                for (int j = 0; j < 3; j++)
                    out += s.charAt((i + j) % s.length());
        }
        {
            float f = 3.0f;
            for (int i = 0; i < n; i++)
                for (int j = 0; j < 3; j++)
                    f = f * 0.75f + j;
            out += f;
        }
        return out;
    }

    // A double in slots 1-2 whose second word slot 2 is an int in the
    // other nest, with an int in slot 1 too: both words move together.
    static double pairOverInts(int n) {
        double out = 0;
        {
            int a = seven(), b = 3;
            for (int i = 0; i < 30; i++)
                for (int j = 0; j < 3; j++) {
                    a += j;
                    b ^= i;
                }
            out += a * 10 + b;
        }
        {
            double d = 2.0 / seven();
            for (int i = 0; i < n; i++)
                for (int j = 0; j < 3; j++)
                    d = d * 0.875 + 0.5 * j;
            out += d;
        }
        return out;
    }

    public static void main(String[] args) {
        System.out.println("intThenDouble " + intThenDouble(new double[1200]));
        double[] r = new double[1200];
        System.out.println("doubleLiveThenInt " + doubleLiveThenInt(r) + " " + r[1] + " " + r[1199]);
        System.out.println("longThenDouble " + longThenDouble(1500));
        System.out.println("doubleThenLong " + doubleThenLong(1500));
        System.out.println("floatThenInt " + floatThenInt(1500));
        System.out.println("refThenFloat " + refThenFloat(1500));
        System.out.println("pairOverInts " + pairOverInts(1500));
    }
}
