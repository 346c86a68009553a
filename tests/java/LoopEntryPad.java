// Loops whose entry pad holds code that an earlier pass put there: the first
// value of a derived induction variable (i + 2 below starts at 2) and a
// hoisted invariant.  The loop optimizer once dropped the pad when it
// replaced the loop, so the loop read a never-set local.
public class LoopEntryPad {
    static int window(int[] a) {
        int s = 0;
        for (int i = 0; i + 2 < a.length; i++)
            s += a[i] + a[i + 1] + a[i + 2];
        return s;
    }

    static long scaled(int[] a, int k, int from) {
        long s = 0;
        for (int i = from; i < a.length; i++)
            s += a[i] * (k * 3 + 1) + a[i - from];
        return s;
    }

    static int backwards(int[] a) {
        int s = 0;
        for (int i = a.length - 1; i - 1 >= 0; i--)
            s = s * 7 + a[i] - a[i - 1];
        return s;
    }

    public static void main(String[] args) {
        int[] a = new int[20];
        for (int i = 0; i < a.length; i++)
            a[i] = i * 3 + 1;
        int[] five = {1, 10, 100, 1000, 10000};
        System.out.println("window " + window(a) + " " + window(five) + " " + window(new int[2]));
        System.out.println("scaled " + scaled(a, 5, 0) + " " + scaled(a, -2, 3) + " " + scaled(five, 7, 5));
        System.out.println("backwards " + backwards(a) + " " + backwards(five) + " " + backwards(new int[1]));
    }
}
