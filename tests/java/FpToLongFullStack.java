// A loop that keeps two static fields in x87 registers beside two constants
// and a loop-invariant float, then converts floats and a double to long: the
// conversion needs one more register on an already full x87 stack.  The
// conversion's source must leave the register model when it leaves the
// hardware stack, else the fields receive each other's values and the loop
// branch sees flags clobbered by an esp adjustment.
public class FpToLongFullStack {
    static float sf = 1.5f;
    static double sd = -2.25;

    static long statics(int n) {
        long acc = 0;
        for (int k = 0; k < n; k++) {
            sf = sf * 1.25f;
            sd = sd - 0.5;
            acc += (long) sf + (long) sd + (long) (0.5f * n);
        }
        return acc;
    }

    public static void main(String[] args) {
        long sum = 0;
        for (int round = 0; round < 200; round++) {
            sum += statics(10);
            if (round % 50 == 0)
                System.out.println(round + " " + sum + " " + sf + " " + sd);
        }
        System.out.println("statics " + sum + " " + sf + " " + sd);
    }
}
