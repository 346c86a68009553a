// A sudoku solver by backtracking with bit masks of the candidates of each
// row, column and box, choosing the cell with the fewest candidates; it
// counts the solutions (up to two) and the nodes searched.
public class SudokuBacktrack {
    int[] cell = new int[81];
    int[] rows = new int[9], cols = new int[9], boxes = new int[9];
    long nodes;
    int solutions;
    int[] first;

    static int box(int r, int c) { return (r / 3) * 3 + c / 3; }

    boolean load(String s) {
        for (int i = 0; i < 81; i++) {
            char ch = i < s.length() ? s.charAt(i) : '.';
            int d = (ch >= '1' && ch <= '9') ? ch - '0' : 0;
            if (d != 0 && !place(i, d)) return false;
        }
        return true;
    }

    boolean place(int i, int d) {
        int r = i / 9, c = i % 9, b = box(r, c), bit = 1 << d;
        if (((rows[r] | cols[c] | boxes[b]) & bit) != 0) return false;
        rows[r] |= bit; cols[c] |= bit; boxes[b] |= bit;
        cell[i] = d;
        return true;
    }

    void remove(int i) {
        int r = i / 9, c = i % 9, b = box(r, c), mask = ~(1 << cell[i]);
        rows[r] &= mask; cols[c] &= mask; boxes[b] &= mask;
        cell[i] = 0;
    }

    void search() {
        nodes++;
        int best = -1, bestCount = 10, bestFree = 0;
        for (int i = 0; i < 81; i++) {
            if (cell[i] != 0) continue;
            int r = i / 9, c = i % 9;
            int free = ~(rows[r] | cols[c] | boxes[box(r, c)]) & 0x3FE;
            int n = Integer.bitCount(free);
            if (n < bestCount) {
                best = i; bestCount = n; bestFree = free;
                if (n <= 1) break;
            }
        }
        if (best < 0) {
            if (solutions++ == 0) first = (int[]) cell.clone();
            return;
        }
        while (bestFree != 0 && solutions < 2) {
            int bit = bestFree & -bestFree;
            bestFree ^= bit;
            int d = Integer.numberOfTrailingZeros(bit);
            place(best, d);
            search();
            remove(best);
        }
    }

    static String show(int[] g) {
        StringBuilder sb = new StringBuilder();
        for (int r = 0; r < 9; r++) {
            for (int c = 0; c < 9; c++) sb.append(g[r * 9 + c]);
            sb.append(r == 8 ? "" : "/");
        }
        return sb.toString();
    }

    static boolean valid(int[] g) {
        for (int k = 0; k < 9; k++) {
            int rm = 0, cm = 0, bm = 0;
            for (int j = 0; j < 9; j++) {
                rm |= 1 << g[k * 9 + j];
                cm |= 1 << g[j * 9 + k];
                bm |= 1 << g[((k / 3) * 3 + j / 3) * 9 + (k % 3) * 3 + j % 3];
            }
            if (rm != 0x3FE || cm != 0x3FE || bm != 0x3FE) return false;
        }
        return true;
    }

    public static void main(String[] args) {
        String[] puzzles = {
            "53..7....6..195....98....6.8...6...34..8.3..17...2...6.6....28....419..5....8..79",
            "8..........36......7..9.2...5...7.......457.....1...3...1....68..85...1..9....4..",
            "1...............................................................................",
            "11...............................................................................",
            ".................................................................................",
            "4.....8.5.3..........7......2.....6.....8.4......1.......6.3.7.5..2.....1.4......",
        };
        for (int p = 0; p < puzzles.length; p++) {
            SudokuBacktrack s = new SudokuBacktrack();
            if (!s.load(puzzles[p])) {
                System.out.println("puzzle " + p + ": contradiction in the givens");
                continue;
            }
            s.search();
            System.out.println("puzzle " + p + ": solutions=" + (s.solutions >= 2 ? "many" : "" + s.solutions)
                    + " nodes=" + s.nodes);
            if (s.first != null)
                System.out.println("  " + show(s.first) + " valid=" + valid(s.first));
        }
    }
}
