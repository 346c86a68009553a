// Volatile double fields (a static and an instance field) written by two
// threads with two bit patterns each and read by two more a fixed number of
// times: every read must be one of its field's patterns, bit for bit.  The
// patterns differ in both halves: 0 and all ones (a NaN), and a subnormal
// with only its low half set against a NaN with only its high half set, so a
// read of two halves of different writes, or a value changed on its way
// through the floating-point unit, counts as bad.
public class VolatileDoubleBits {
    static final long P = 0L, Q = -1L;
    static final long R = 0x00000000FFFFFFFFL, S = 0xFFFFFFFF00000000L;
    static final int N = 20000;
    static volatile double sd = Double.longBitsToDouble(P);
    volatile double d = Double.longBitsToDouble(R);
    static int bad, reads;

    static synchronized void count(int b, int n) { bad += b; reads += n; }

    public static void main(String[] args) throws Exception {
        final VolatileDoubleBits o = new VolatileDoubleBits();
        Thread[] ts = new Thread[4];
        ts[0] = new Thread() { public void run() {
            for (int i = 0; i < N; i++) sd = Double.longBitsToDouble((i & 1) == 0 ? Q : P);
        } };
        ts[1] = new Thread() { public void run() {
            for (int i = 0; i < N; i++) o.d = Double.longBitsToDouble((i & 1) == 0 ? S : R);
        } };
        ts[2] = new Thread() { public void run() {
            int b = 0, n = 0;
            for (int i = 0; i < N; i++, n++) {
                long x = Double.doubleToRawLongBits(sd);
                if (x != P && x != Q) b++;
            }
            count(b, n);
        } };
        ts[3] = new Thread() { public void run() {
            int b = 0, n = 0;
            for (int i = 0; i < N; i++, n++) {
                long x = Double.doubleToRawLongBits(o.d);
                if (x != R && x != S) b++;
            }
            count(b, n);
        } };
        for (Thread t : ts) t.start();
        for (Thread t : ts) t.join();
        System.out.println("reads " + reads + ", bad " + bad);
        System.out.println("last static " + Long.toHexString(Double.doubleToRawLongBits(sd))
                           + ", last instance " + Long.toHexString(Double.doubleToRawLongBits(o.d)));
    }
}
