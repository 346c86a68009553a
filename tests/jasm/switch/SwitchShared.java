// Switches whose cases store constants into one local and whose default
// target is reached from outside the switch and is not the join (written as
// bytecode by tests/jasm/gen_switch_shapes.py): keys without a case must
// reach the default's code, whether it returns or stores its own value.
public class SwitchShared {
    public static void main(String[] args) {
        int[] keys = {Integer.MIN_VALUE, -2, -1, 0, 1, 5, 8, 9, 10, 11, 77, 100, Integer.MAX_VALUE};
        int h = 0;
        // Enough rounds for both methods to be compiled under the default threshold.
        for (int round = 0; round < 2100; round++) {
            for (int k : keys) {
                int a = SwitchSharedCode.toReturn(k), b = SwitchSharedCode.toStore(k);
                if (round == 0 || round == 2099)
                    System.out.println(k + ": " + a + " " + b);
                h = h * 31 + a * 7 + b;
            }
        }
        System.out.println("hash " + h);
    }
}
