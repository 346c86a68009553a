// Loops whose fields field privatization keeps in locals: the first load of
// each field is placed in front of the loop, in the block that enters it.
// A loop rebuilt from its versions must still make that load, or the
// local starts the loop holding garbage.
public class LoopPadLoads {
    static int calls;
    int hits;
    double sum;

    // The static is read and written on every iteration, and decremented
    // on some of them.
    static void countStatic(int limit, int n) {
        for (int k = 0; k < n; k++) {
            if (k < limit) calls--;
            calls++;
        }
    }

    void countField(int n) {
        for (int k = 0; k < n; k++) {
            if ((k & 1) == 0) hits += 3;
            sum += hits * 0.5;
        }
    }

    public static void main(String[] args) {
        calls = 7;
        countStatic(2, 5);
        countStatic(9, 3);
        System.out.println("calls " + calls);
        LoopPadLoads p = new LoopPadLoads();
        p.hits = 1;
        p.countField(7);
        p.countField(0);
        System.out.println("field " + p.hits + " " + p.sum);
    }
}
