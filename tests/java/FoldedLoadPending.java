// An element load folded into the instruction that uses its value (here an
// or) emits nothing where it stands: its index is read when the user is
// generated.  With every register taken (a long checksum and four booleans
// live across it), the user's own operand may push the index out of its
// register; the index must still reach its frame slot then, though no later
// instruction names it.  Read back from a slot that never held it, the
// index picked a wild element (a NullPointerException or a wrong sum).
public class FoldedLoadPending {
    static long cs;
    static void mix(int v) { cs = cs * 31 + v; }
    static void mixZ(boolean v) { cs = cs * 31 + (v ? 1231 : 1237); }

    static boolean z0 = true, z1;
    static final boolean[] flags = new boolean[4];

    static void booleans(int r) {
        boolean a = r == 0, b = z0, c = false;
        if (((r & 4) != 0) != b) mix(53); else mix(177);
        c = (!(z1 | (z1 ^ ((r & 4) != 0))));
        z1 &= (((a & b) ^ (!false)) && ((((r & 4) != 0) | flags[r & 3]) & (flags[r & 3] == false)));
        if ((r % 4) == 0) mix(45); else mix(112);
        mixZ(a); mixZ(b); mixZ(c); mixZ(z1);
    }

    public static void main(String[] args) {
        cs = 962947071L;
        for (int r = 0; r < 120; r++) {
            booleans(r);
            if (r == 40) { z0 = false; flags[1] = true; }
            if (r == 80) { z0 = true; z1 = true; flags[2] = true; }
            System.out.println(r + " " + cs + " " + z0 + " " + z1);
        }
    }
}
