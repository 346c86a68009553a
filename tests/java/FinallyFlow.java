// try/finally nested in loops with return, break and continue leaving
// through the finally blocks; labeled break and continue over three loops.
public class FinallyFlow {
    static StringBuffer log = new StringBuffer();
    static int finallies;

    static int search(int[][] grid, int target) {
        int visits = 0;
        outer:
        for (int i = 0; i < grid.length; i++) {
            try {
                for (int j = 0; j < grid[i].length; j++) {
                    try {
                        visits++;
                        if (grid[i][j] < 0) continue outer;
                        if (grid[i][j] == target) return visits * 1000 + i * 10 + j;
                        if (grid[i][j] > 100) break;
                    } finally {
                        finallies++;
                    }
                }
            } finally {
                finallies += 10;
            }
        }
        return -visits;
    }

    static int overrideReturn(int x) {
        int r = 0;
        for (int i = 0; i < 3; i++) {
            try {
                try {
                    if (x == i) return i * 100;
                    r += i;
                } finally {
                    if (x == 2 && i == 2) r = -1;
                    r++;
                }
            } finally {
                if (x > 10) {
                    r += 1000;
                    if (i == 1) break;
                }
            }
        }
        return r;
    }

    @SuppressWarnings("finally")
    static int finallyWins(int x) {
        try {
            if (x > 0) throw new IllegalStateException("x=" + x);
            return x;
        } finally {
            if (x != 5) return -x;
        }
    }

    static long accumulate(int n) {
        long acc = 0;
        int i = 0;
        while (true) {
            try {
                i++;
                if (i > n) break;
                if (i % 3 == 0) continue;
                if (i % 7 == 0) {
                    try {
                        throw new RuntimeException("seven");
                    } catch (RuntimeException e) {
                        acc += 7;
                        continue;
                    } finally {
                        acc *= 3;
                        acc %= 1000003;
                    }
                }
                acc += i;
            } finally {
                acc ^= i;
            }
        }
        return acc;
    }

    static int labeled(int n) {
        int count = 0;
        a:
        for (int i = 0; i < n; i++) {
            b:
            for (int j = 0; j < n; j++) {
                for (int k = 0; k < n; k++) {
                    if ((i + j + k) % 5 == 0) continue;
                    if (k > j) continue b;
                    if (j > i + 2) continue a;
                    if (i * j * k > 3 * n * n) break a;
                    if (k == 3 && j == 4) break b;
                    count += i ^ j ^ k;
                }
            }
        }
        return count;
    }

    static String nestedExceptions(int mode) {
        StringBuffer sb = new StringBuffer();
        try {
            try {
                sb.append('a');
                if (mode == 1) throw new IllegalArgumentException();
                if (mode == 2) throw new ArithmeticException();
                if (mode == 3) return sb.append('r').toString();
                sb.append('b');
            } catch (IllegalArgumentException e) {
                sb.append('c');
                if (mode == 1) throw new NullPointerException();
            } finally {
                sb.append('f');
            }
            sb.append('d');
        } catch (NullPointerException e) {
            sb.append('n');
        } catch (RuntimeException e) {
            sb.append('x');
        } finally {
            sb.append('F');
        }
        return sb.toString();
    }

    public static void main(String[] args) {
        int[][] grid = new int[30][30];
        for (int i = 0; i < 30; i++)
            for (int j = 0; j < 30; j++)
                grid[i][j] = ((i * 31 + j * 17) % 53) - 3;
        grid[5][7] = 200;
        long total = 0;
        for (int t = -3; t < 60; t++) total = total * 7 + search(grid, t);
        System.out.println("search total = " + total + " finallies = " + finallies);
        for (int rep = 0; rep < 2000; rep++) total += search(grid, rep % 50);
        System.out.println("search again = " + total + " finallies = " + finallies);

        for (int x = -1; x <= 12; x += (x < 3 ? 1 : 9)) System.out.print(overrideReturn(x) + " ");
        System.out.println();
        for (int x = -2; x <= 6; x++) {
            try {
                System.out.print(finallyWins(x) + " ");
            } catch (IllegalStateException e) {
                System.out.print("[" + e.getMessage() + "] ");
            }
        }
        System.out.println();
        long acc = 0;
        for (int n = 0; n < 300; n++) acc += accumulate(n);
        System.out.println("accumulate = " + accumulate(10) + " " + accumulate(100) + " sum " + acc);
        int lab = 0;
        for (int n = 1; n < 25; n++) lab = lab * 3 + labeled(n);
        System.out.println("labeled = " + labeled(8) + " " + labeled(20) + " mix " + lab);
        for (int m = 0; m < 4; m++) System.out.print(nestedExceptions(m) + " ");
        System.out.println();
        int hot = 0;
        for (int rep = 0; rep < 3000; rep++) hot += nestedExceptions(rep & 3).length() + overrideReturn(rep % 13);
        System.out.println("hot = " + hot);
    }
}
