// DeadArmLoops: switches on constants and tests of locals the compiler knows
// whose dead arms hold loops (do/while of one block, while, for, nested
// loops, loops of several blocks, loops that never end) and chains of
// blocks.  When a dead arm loses its last entry, its blocks go, and the
// live code after it must stay whatever the dead loop's edges were: a
// self-edge, several edges into one block, an exit that falls into the
// live code.  Each shape is a method of its own, called often enough to be
// compiled under every threshold.
public class DeadArmLoops {
    static int sink;

    // The dead default arm is one block that loops to itself and falls out
    // to the code after the switch.
    static int doArm(int n) {
        int r = n;
        switch (2) {
        case 2:
            break;
        default:
            int k = 0;
            do { k++; } while (k < 4);
            r = k;
        }
        r++;
        return r;
    }

    // Only the self-loop lies between the switch and the join.
    static int selfLoopOnly(int n) {
        int k = n;
        switch (3) {
        case 3:
            break;
        default:
            do { k += 7; } while (k < 100);
        }
        return k * 2;
    }

    static int whileArm(int n) {
        int r = 0, i = 0;
        switch (1) {
        case 1:
            r = n * 2;
            break;
        case 5:
            while (i < n) i += 3;
            r = i;
            break;
        default:
            while (i * i < n) { i++; r += i; }
        }
        return r + 1;
    }

    // A lookupswitch: the dead cases hold for loops, one of several blocks.
    static int forArm(int n) {
        int r = 0;
        switch (100) {
        case 7:
            for (int i = 0; i < n; i++) r += i;
            break;
        case 100:
            r = n - 5;
            break;
        case 1000:
            for (int i = n; i > 0; i -= 2) {
                if ((i & 1) == 0) r += i; else r -= i;
            }
            break;
        }
        return r;
    }

    static int nestedArm(int n) {
        int r = 1;
        switch (0) {
        case 0:
            r += n;
            break;
        case 1:
            int i = 0;
            do {
                for (int j = 0; j < i; j++) {
                    int k = j;
                    while (k > 0) { r += k; k >>= 1; }
                }
                i++;
            } while (i < n);
            break;
        }
        return r;
    }

    // Several cases share one dead loop and several share the live arm: the
    // switch's edges into each block are given up one at a time.
    static int sharedTargets(int n) {
        int r = 0;
        switch (3) {
        case 1: case 2: case 4:
            int k = n;
            do { k--; r += k; } while (k > 0);
            break;
        case 3: case 5: case 6:
            r = n * 3;
            break;
        default:
            r = -1;
        }
        return r;
    }

    // The dead case's loop falls through into the live case.
    static int fallsIntoLive(int n) {
        int r = 0;
        switch (0) {
        case 1:
            int k = 0;
            do { k += 2; } while (k < n);
            r = k;
        case 0:
            r += n + 10;
        }
        return r;
    }

    // The dead loop's only way out falls into the live code after the if.
    static int offLoop(int n) {
        boolean off = false;
        int r = n;
        if (off) {
            int i = 0;
            while (i < n) { r += i; i++; }
            do { r--; } while (r > n);
        }
        r *= 2;
        int mode = 0;
        if (mode == 1) {
            for (int i = 0; i < n; i++)
                for (int j = 0; j < i; j++)
                    r ^= j;
        }
        return r + 3;
    }

    // A loop of several blocks whose exits go to the live join, and a
    // chain of dead blocks after it.
    static int manyBlocks(int n) {
        int a = 0, b = 0;
        switch (4) {
        case 4:
            a = n;
            b = -n;
            break;
        default:
            int i = 0;
            while (i < n) {
                if ((i & 1) == 0) a += i; else b -= i;
                if (a > 1000) break;
                i++;
            }
            int x;
            if (n > 3) x = 1; else x = 2;
            int y = x * n;
            if (y > 5) a++; else b++;
        }
        return a - b;
    }

    // A dead loop that never ends.
    static int endlessArm(int n) {
        int r = n;
        switch (6) {
        case 9:
            for (;;) { sink++; }
        case 6:
            r += 6;
            break;
        }
        return r;
    }

    // Dead arms inside a live loop: the loop keeps its other blocks.
    static int insideLoop(int n) {
        int r = 0;
        for (int i = 0; i < n; i++) {
            switch (2) {
            case 1:
                int k = i;
                do { k--; } while (k > 0);
                r += k;
                break;
            case 2:
                r += i;
                break;
            }
        }
        return r;
    }

    public static void main(String[] args) {
        long[] sums = new long[11];
        for (int round = 0; round < 3000; round++) {
            int n = round % 37;
            sums[0] += doArm(n);
            sums[1] += selfLoopOnly(n);
            sums[2] += whileArm(n);
            sums[3] += forArm(n);
            sums[4] += nestedArm(n);
            sums[5] += sharedTargets(n);
            sums[6] += fallsIntoLive(n);
            sums[7] += offLoop(n);
            sums[8] += manyBlocks(n);
            sums[9] += endlessArm(n);
            sums[10] += insideLoop(n);
        }
        String[] names = {"doArm", "selfLoopOnly", "whileArm", "forArm", "nestedArm", "sharedTargets",
                          "fallsIntoLive", "offLoop", "manyBlocks", "endlessArm", "insideLoop"};
        for (int i = 0; i < sums.length; i++)
            System.out.println(names[i] + " " + sums[i]);
        System.out.println("sink " + sink);
    }
}
