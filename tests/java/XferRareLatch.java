// Loops whose try has handlers with finally copies holding loop nests of
// their own, continued in compiled code through the transfer inside the
// nest of the ArithmeticException handler's copy.  The transfer enters the
// loop in a rare path, so the order the code generator writes the blocks
// in reaches the loop's latch only through that path.  Rare paths are
// written last, but the latch must still come after an edge into it:
// written first, from the transfer entry's register state, it read the
// field the loop keeps in a register (count) from a frame slot that none
// of the loop's other ways to the latch had stored (a wrong count, or a
// loop that never ends).  The second call of each method enters the same
// compiled code at its start.  finloop's share() is inherited (bound
// without a guard), finloopOverride's is overridden.
public class XferRareLatch {
    interface Tag {
    }

    class Base {
        int share() {
            return count + grid[7][4];
        }
    }

    class Probe extends Base implements Tag {
        int test() {
            return Double.isNaN(--level) ? -25728 : -24788;
        }
    }

    class OtherBase {
        int share() {
            return count + grid[7][4];
        }
    }

    class OtherProbe extends OtherBase implements Tag {
        int share() {
            return count - grid[7][4];
        }

        int test() {
            return Double.isNaN(--level) ? -25728 : -24788;
        }
    }

    Base base = new Probe();
    Probe probe = new Probe();
    OtherBase otherBase = new OtherProbe();
    OtherProbe otherProbe = new OtherProbe();
    boolean on = true;
    int count = 0;
    long bits = 534838561206L;
    float f = 1.5f;
    double level = -0.5;
    int[][] grid = new int[9][6];

    long finloop() {
        bits -= -Long.min(~Math.addExact(0x7fffffffL, 0x7fffffffL), Math.addExact(0x7fffffffL, 0x7fffffffL));
        for (int i0 = 0; i0 < grid.length; i0++) {
            level += on ? 0.5 : -0.25;
            try {
                count = Math.addExact(count, 0x7fffff81);
            } catch (ArithmeticException e1) {
                count += 7;
            } catch (IllegalStateException e3) {
                count += 9;
            } finally {
                f -= 1.0f;
                if (count > 14) {
                    for (int i2 = grid.length - 1; i2 >= 0; i2--) {
                        int i3 = 0;
                        do {
                            int i4 = -1;
                            while (++i4 < 16) {
                            }
                        } while (++i3 < 8);
                    }
                } else {
                    for (int i1 = grid.length - 1; i1 >= 0; i1--) {
                        count += base.share();
                    }
                }
            }
        }
        if (base instanceof Tag)
            count += probe.test();
        count += base.share();
        return probe.test() + bits;
    }

    long finloopOverride() {
        bits -= -Long.min(~Math.addExact(0x7fffffffL, 0x7fffffffL), Math.addExact(0x7fffffffL, 0x7fffffffL));
        for (int i0 = 0; i0 < grid.length; i0++) {
            level += on ? 0.5 : -0.25;
            try {
                count = Math.addExact(count, 0x7fffff81);
            } catch (ArithmeticException e1) {
                count += 7;
            } catch (IllegalStateException e3) {
                count += 9;
            } finally {
                f -= 1.0f;
                if (count > 14) {
                    for (int i2 = grid.length - 1; i2 >= 0; i2--) {
                        int i3 = 0;
                        do {
                            int i4 = -1;
                            while (++i4 < 16) {
                            }
                        } while (++i3 < 8);
                    }
                } else {
                    for (int i1 = grid.length - 1; i1 >= 0; i1--) {
                        count += otherBase.share();
                    }
                }
            }
        }
        if (otherBase instanceof Tag)
            count += otherProbe.test();
        count += otherBase.share();
        return otherProbe.test() + bits;
    }

    public static void main(String[] args) {
        for (int r = 0; r < 2; r++) {
            XferRareLatch t = new XferRareLatch();
            long v = t.finloop();
            System.out.println("finloop " + v + " " + t.count + " " + t.f + " " + t.level);
        }
        for (int r = 0; r < 2; r++) {
            XferRareLatch t = new XferRareLatch();
            long v = t.finloopOverride();
            System.out.println("finloopOverride " + v + " " + t.count + " " + t.f + " " + t.level);
        }
    }
}
