// Loops entered from the interpreter whose statements read a local onto the
// operand stack and then overwrite it more than once before the old value is
// used: the first overwrite is dead, and the old value must still be the one
// read, not the last one written.
public class XferStaleLocal {
    static int add(int a, int b) { return a + b; }
    static int sub(int a, int b) { return a - b; }

    static int plain(int n) {
        int r = 0, v = 1;
        for (int i = 0; i < n; i++)
            r += v + (v = i) + (v++ - v);
        return r + v;
    }

    static int calls(int n) {
        int r = 0, v = 1;
        for (int i = 0; i < n; i++)
            r += add(v, v = i) + sub(v++, v);
        return r + v;
    }

    static int thrice(int n) {
        int r = 0, v = 5;
        for (int i = 0; i < n; i++)
            r += v * 7 + (v = i) + (v = i * 3) + (v += 2);
        return r + v;
    }

    static long wide(int n) {
        long r = 0, v = 1L << 40;
        for (int i = 0; i < n; i++)
            r += v + (v = i) + (v++ - v);
        return r + v;
    }

    static double floating(int n) {
        double r = 0, v = 0.5;
        for (int i = 0; i < n; i++)
            r += v + (v = i) + (v++ - v);
        return r + v;
    }

    static int exitInMiddle(int n) {
        int r = 0, v = 1, i = 0;
        while (true) {
            if (i >= n)
                break;
            r += v + (v = i) + (v++ - v);
            i++;
        }
        return r + v;
    }

    public static void main(String[] args) {
        for (int k = 0; k < 2; k++) {
            System.out.println(plain(300) + " " + calls(300) + " " + thrice(300));
            System.out.println(wide(300) + " " + floating(300) + " " + exitInMiddle(300));
        }
    }
}
