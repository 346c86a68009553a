// Nests of loops of every shape the loop stage reshapes level by level or
// splits: while in while, do-while in while, three levels, code before and
// after the inner loop, continues and breaks to the outer level, labelled
// breaks out of two levels, handlers and monitors inside nests, inner loops
// that run zero times, while loops with several latches, and nests whose
// inner test reads an array.  Each method is called often enough to be
// compiled, with arguments that make a wrongly placed test or pad show.
public class NestShapes {
    static final Object lock = new Object();
    static int shared;

    static int whileInWhile(int n, int m) {
        int s = 0, i = 0;
        while (i < n) {
            int j = 0;
            while (j < m) {
                s += i * 17 + j;
                j++;
            }
            i++;
        }
        return s;
    }

    static int doInWhile(int n, int m) {
        int s = 0, i = 0;
        while (i < n) {
            int j = 0;
            do {
                s = s * 3 + i - j;
                j++;
            } while (j < m);
            i++;
        }
        return s;
    }

    static int whileInDo(int n, int m) {
        int s = 0, i = 0;
        do {
            int j = i;
            while (j < m) {
                s += j ^ i;
                j += 2;
            }
            i++;
        } while (i < n);
        return s;
    }

    static long threeLevels(int n) {
        long s = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                for (int k = j; k < n; k++)
                    s += (long) i * 1000003 + j * 101 + k;
        return s;
    }

    static int codeAround(int n, int m) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            if ((i & 1) == 0)
                s += 5;
            else
                s -= 2;
            int t = i;
            for (int j = 0; j < m; j++)
                t = t * 7 + j;
            s += t % 1000;
            if (s > 100000)
                s /= 3;
        }
        return s;
    }

    static int continuesAndBreaks(int n, int m) {
        int s = 0;
        outer:
        for (int i = 0; i < n; i++) {
            int j = 0;
            while (j < m) {
                j++;
                if (j == i)
                    continue outer;
                if (i * j > 3 * n)
                    break outer;
                if ((j & 3) == 0)
                    continue;
                s += i + j;
            }
            s += 1000;
        }
        return s;
    }

    static int labelledOutOfTwo(int[][] grid, int target) {
        int found = -1;
        search:
        for (int i = 0; i < grid.length; i++) {
            for (int j = 0; j < grid[i].length; j++) {
                if (grid[i][j] == target) {
                    found = i * 100 + j;
                    break search;
                }
            }
        }
        return found;
    }

    static int breakInnerOnly(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            for (int j = 0; ; j++) {
                if (j * j > i)
                    break;
                s += j;
            }
        }
        return s;
    }

    static int tryInside(int[] a, int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < 4; j++) {
                try {
                    s += 1000 / a[(i + j) % (a.length + 1)];
                } catch (ArithmeticException e) {
                    s -= 3;
                } catch (ArrayIndexOutOfBoundsException e) {
                    s += 7;
                    break;
                }
            }
        }
        return s;
    }

    static int tryAround(int n) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            try {
                for (int j = 0; j < n; j++) {
                    if (j == i + 3)
                        throw new IllegalStateException("x");
                    s += j;
                }
            } catch (IllegalStateException e) {
                s += 100;
            }
        }
        return s;
    }

    static int synchronizedInside(int n, int m) {
        int s = 0;
        for (int i = 0; i < n; i++) {
            synchronized (lock) {
                for (int j = 0; j < m; j++) {
                    shared += j;
                    s += shared & 15;
                }
            }
        }
        return s;
    }

    static int insideSynchronized(int n, int m) {
        int s = 0;
        synchronized (lock) {
            for (int i = 0; i < n; i++)
                for (int j = i; j < m; j++)
                    s += i ^ j;
        }
        return s;
    }

    static int zeroTrips(int n, int m) {
        int s = 0, entered = 0;
        for (int i = 0; i < n; i++) {
            for (int j = m; j < i; j++)
                entered++;
            int k = 10;
            while (k < m)
                k++;
            s += k + entered;
        }
        return s;
    }

    static int severalLatches(int n) {
        int s = 0, i = 0;
        while (i < n) {
            i++;
            int j = 0;
            while (j < i) {
                j++;
                if ((j % 3) == 0)
                    continue;
                s += j;
            }
            if ((i & 1) == 0)
                continue;
            s ^= i << 2;
        }
        return s;
    }

    static int arraysInNest(int[][] a) {
        int s = 0, i = 0;
        while (i < a.length && a[i] != null) {
            int j = 0;
            while (j < a[i].length && a[i][j] >= 0) {
                s += a[i][j];
                j++;
            }
            i++;
        }
        return s;
    }

    static int fieldsInNest(int n) {
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++)
                shared += i - j;
            shared ^= i;
        }
        return shared;
    }

    static int[][] grid(int rows, int cols) {
        int[][] g = new int[rows][cols];
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < cols; j++)
                g[i][j] = (i * 7 + j * 3) % 11;
        return g;
    }

    public static void main(String[] args) {
        long sum = 0;
        int[][] g = grid(6, 5);
        int[][] ragged = {{1, 2, 3}, {4, -1, 6}, {}, {7, 8}};
        int[][] holes = {{1, 2}, {3}, null, {9}};
        int[] a = {3, 0, 5, 2};
        for (int round = 0; round < 300; round++) {
            int n = round % 9, m = (round * 5) % 7;
            sum += whileInWhile(n, m);
            sum += doInWhile(n, m + 1) & 0xffff;
            sum += whileInDo(n, m);
            sum += threeLevels(n % 6);
            sum += codeAround(n, m);
            sum += continuesAndBreaks(n, m + 3);
            sum += labelledOutOfTwo(g, round % 12);
            sum += breakInnerOnly(n * 3);
            sum += tryInside(a, n);
            sum += tryAround(n);
            sum += synchronizedInside(n, m);
            sum += insideSynchronized(n, m);
            sum += zeroTrips(n, m + 8);
            sum += severalLatches(n * 2);
            sum += arraysInNest(round % 2 == 0 ? ragged : holes);
            sum += fieldsInNest(n) & 0xff;
            if (round % 50 == 0)
                System.out.println("round " + round + ": " + sum);
        }
        shared = 0;
        System.out.println("whileInWhile " + whileInWhile(5, 4) + " " + whileInWhile(0, 4) + " " + whileInWhile(3, 0));
        System.out.println("doInWhile " + doInWhile(4, 3) + " " + doInWhile(2, 1));
        System.out.println("whileInDo " + whileInDo(4, 9) + " " + whileInDo(1, 0));
        System.out.println("threeLevels " + threeLevels(7) + " " + threeLevels(1));
        System.out.println("codeAround " + codeAround(12, 5) + " " + codeAround(3, 0));
        System.out.println("continuesAndBreaks " + continuesAndBreaks(8, 9) + " " + continuesAndBreaks(2, 1));
        System.out.println("labelledOutOfTwo " + labelledOutOfTwo(g, 10) + " " + labelledOutOfTwo(g, 42)
                + " " + labelledOutOfTwo(ragged, 8));
        System.out.println("breakInnerOnly " + breakInnerOnly(20));
        System.out.println("tryInside " + tryInside(a, 6) + " " + tryInside(new int[0], 2));
        System.out.println("tryAround " + tryAround(6));
        System.out.println("synchronizedInside " + synchronizedInside(4, 5));
        System.out.println("insideSynchronized " + insideSynchronized(6, 8));
        System.out.println("zeroTrips " + zeroTrips(5, 12) + " " + zeroTrips(5, 0));
        System.out.println("severalLatches " + severalLatches(11));
        System.out.println("arraysInNest " + arraysInNest(ragged) + " " + arraysInNest(holes));
        System.out.println("fieldsInNest " + fieldsInNest(7));
        System.out.println("sum " + sum);
    }
}
