// Loops the loop optimizer replaces by versions: sums, copies, a store loop
// whose index range crosses 2^31, and loops that leave early.
public class LoopVersioning {
    static int sum(int[] a) {
        int s = 0;
        for (int i = 0; i < a.length; i++)
            s += a[i];
        return s;
    }

    static long sumRange(int[] a, int from, int to) {
        long s = 0;
        for (int i = from; i < to; i++)
            s += a[i];
        return s;
    }

    static void copy(int[] src, int[] dst, int n) {
        for (int i = 0; i < n; i++)
            dst[i] = src[i];
    }

    static double dot(double[] x, double[] y) {
        double d = 0;
        for (int i = 0; i < x.length; i++)
            d += x[i] * y[i];
        return d;
    }

    // With a large step the index wraps past 2^31 and comes back in range:
    // an index test done in 32 bits would pass and the stores would go out
    // of bounds.
    static int storeStep(int[] a, int start, int step, int count) {
        int k = 0;
        try {
            for (int i = 0; i < count; i++) {
                a[start + i * step] = i;
                k++;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            return -k - 1;
        }
        return k;
    }

    static int find(int[] a, int x) {
        for (int i = 0; i < a.length; i++)
            if (a[i] == x)
                return i;
        return -1;
    }

    static int nested(int[][] m) {
        int s = 0;
        for (int i = 0; i < m.length; i++)
            for (int j = 0; j < m[i].length; j++)
                s += m[i][j] * (i + 1);
        return s;
    }

    public static void main(String[] args) {
        int[] a = new int[100];
        for (int i = 0; i < a.length; i++)
            a[i] = i * 3 - 50;
        for (int r = 0; r < 3; r++) {
            System.out.println("sum " + sum(a));
            System.out.println("sumRange " + sumRange(a, 10, 90) + " " + sumRange(a, 0, 0));
            try {
                System.out.println("sumRange " + sumRange(a, 50, 101));
            } catch (ArrayIndexOutOfBoundsException e) {
                System.out.println("sumRange out of bounds");
            }
            int[] b = new int[100];
            copy(a, b, 100);
            System.out.println("copy " + sum(b));
            try {
                copy(a, new int[10], 20);
            } catch (ArrayIndexOutOfBoundsException e) {
                System.out.println("copy out of bounds");
            }
            double[] x = new double[50], y = new double[50];
            for (int i = 0; i < 50; i++) {
                x[i] = i * 0.5;
                y[i] = 2.0 - i;
            }
            System.out.println("dot " + dot(x, y));
            int[] c = new int[16];
            int[] guard = new int[16];
            System.out.println("storeStep " + storeStep(c, 0, 1, 16) + " " + storeStep(c, 15, -1, 16));
            System.out.println("storeStep wrap " + storeStep(c, 2, 0x40000000, 8));
            System.out.println("storeStep wrap2 " + storeStep(c, 1, 0x7fffffff, 4));
            int g = 0;
            for (int i = 0; i < 16; i++)
                g += guard[i];
            System.out.println("guard " + g + " c " + sum(c));
            System.out.println("find " + find(a, 49) + " " + find(a, 50));
            int[][] m = new int[5][];
            for (int i = 0; i < 5; i++) {
                m[i] = new int[i + 2];
                for (int j = 0; j < m[i].length; j++)
                    m[i][j] = i - j;
            }
            System.out.println("nested " + nested(m));
        }
    }
}
