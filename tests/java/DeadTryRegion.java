// Try regions that the optimizer proves dead (a null test after the array
// has been dereferenced): their handlers go with them, once before and once
// after a live try region, and the live handlers still catch.
public class DeadTryRegion {
    static int[] table = {3, 1, 4, 1, 5, 9, 2, 6};

    static int deadFirst(int[] a, int k) {
        int s = a.length;
        if (a == null) {
            try {
                s += a[k];
            } catch (ArrayIndexOutOfBoundsException e) {
                s = -1;
            }
        }
        try {
            s += a[k];
        } catch (ArrayIndexOutOfBoundsException e) {
            s += 100;
        }
        return s;
    }

    static int deadLast(int[] a, int k) {
        int s = a.length;
        try {
            s += a[k] * 3;
        } catch (ArrayIndexOutOfBoundsException e) {
            s += 1000;
        }
        s += a.length;
        if (a == null) {
            try {
                s += a[k + 1];
            } catch (RuntimeException e) {
                s = -2;
            }
        }
        return s;
    }

    static int loop(int[] a) {
        int s = 0;
        for (int i = 0; i < 10; i++)
            s += deadFirst(a, i) + deadLast(a, 9 - i);
        return s;
    }

    public static void main(String[] args) {
        long h = 0;
        for (int r = 0; r < 3000; r++)
            h = h * 31 + loop(table);
        System.out.println("hash " + h);
        try {
            System.out.println(deadFirst(null, 0));
        } catch (NullPointerException e) {
            System.out.println("npe first");
        }
        try {
            System.out.println(deadLast(null, 0));
        } catch (NullPointerException e) {
            System.out.println("npe last");
        }
    }
}
