// Compile-time stand-in: tests/jasm/gen_switch_shapes.py writes the class
// that runs (switches whose default target is shared and is not the join).
public class SwitchSharedCode {
    public static int toReturn(int k) { throw new Error("stand-in"); }
    public static int toStore(int k) { throw new Error("stand-in"); }
}
