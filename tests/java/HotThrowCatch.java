// Exceptions raised from hot loops: index, arithmetic, null and cast
// faults and user exceptions with data, caught inside the loop (the loop
// goes on) and outside it (the loop is left), with state kept right.
public class HotThrowCatch {
    static final class Overdraft extends Exception {
        final int account; final long shortBy;
        Overdraft(int account, long shortBy) { super("account " + account); this.account = account; this.shortBy = shortBy; }
    }

    static int sumUntilFault(int[] a, int start) {
        int s = 0, i = start;
        try {
            while (true) s += a[i++];
        } catch (ArrayIndexOutOfBoundsException e) {
            return s * 1000 + i;
        }
    }

    static long divideAll(int[] nums, int[] dens) {
        long acc = 0;
        int faults = 0;
        for (int i = 0; i < nums.length; i++) {
            try {
                acc += nums[i] / dens[i];
                acc += nums[i] % dens[i];
            } catch (ArithmeticException e) {
                faults++;
                acc -= 1;
            }
        }
        return acc * 100 + faults;
    }

    static long longDivide(long[] nums, long d) {
        long acc = 0;
        int i = 0;
        try {
            for (; i < nums.length; i++) acc = acc * 3 + nums[i] / (d - i);
        } catch (ArithmeticException e) {
            acc = -acc - i;
        }
        return acc;
    }

    static int lengths(String[] words) {
        int total = 0, nulls = 0;
        for (int i = 0; i < words.length; i++) {
            try {
                total += words[i].length();
            } catch (NullPointerException e) {
                nulls++;
            }
        }
        return total * 100 + nulls;
    }

    static int nodeSum(int[][] rows) {
        int s = 0;
        int r = 0;
        try {
            for (r = 0; r < rows.length; r++)
                for (int c = 0; c < rows[r].length; c++) s += rows[r][c];
        } catch (NullPointerException e) {
            s = -s;
        }
        return s * 10 + r;
    }

    static int countStrings(Object[] things) {
        int n = 0, notStrings = 0;
        for (int i = 0; i < things.length; i++) {
            try {
                String s = (String) things[i];
                if (s != null) n += s.length();
            } catch (ClassCastException e) {
                notStrings++;
            }
        }
        return n * 1000 + notStrings;
    }

    static void withdraw(long[] balances, int account, long amount) throws Overdraft {
        if (balances[account] < amount) throw new Overdraft(account, amount - balances[account]);
        balances[account] -= amount;
    }

    static String bank(int rounds) {
        long[] bal = new long[8];
        for (int i = 0; i < bal.length; i++) bal[i] = 1000 * (i + 1);
        long refused = 0, shortTotal = 0;
        int seed = 99;
        for (int r = 0; r < rounds; r++) {
            seed = seed * 1103515245 + 12345;
            int acct = (seed >>> 16) % bal.length;
            long amount = (seed >>> 8) % 700;
            try {
                withdraw(bal, acct, amount);
                bal[(acct + 3) % bal.length] += amount / 2;
            } catch (Overdraft o) {
                refused++;
                shortTotal += o.shortBy;
                bal[o.account] += 500;
            }
        }
        long total = 0;
        for (int i = 0; i < bal.length; i++) total += bal[i];
        return "refused=" + refused + " short=" + shortTotal + " total=" + total;
    }

    static int firstOverdraft(long[] bal) {
        int r = 0;
        try {
            for (r = 0; r < 100000; r++) withdraw(bal, r % bal.length, 37);
        } catch (Overdraft o) {
            return r * 100 + o.account + (int) o.shortBy * 1000000;
        }
        return -1;
    }

    static int nested(int n) {
        int outer = 0, inner = 0, fin = 0;
        for (int i = 0; i < n; i++) {
            try {
                try {
                    if (i % 3 == 0) throw new IllegalStateException("s" + i);
                    if (i % 5 == 0) throw new IllegalArgumentException("a" + i);
                } catch (IllegalStateException e) {
                    inner++;
                    if (i % 4 == 0) throw new RuntimeException(e.getMessage());
                } finally {
                    fin++;
                }
            } catch (RuntimeException e) {
                outer += e.getMessage().length();
            }
        }
        return outer * 1000000 + inner * 1000 + fin;
    }

    public static void main(String[] args) {
        int[] a = new int[50];
        for (int i = 0; i < a.length; i++) a[i] = i * 3 - 20;
        long t = 0;
        for (int k = 0; k < 3000; k++) t += sumUntilFault(a, k % 60);
        System.out.println("sumUntilFault total " + t + " one " + sumUntilFault(a, 0) + " past end " + sumUntilFault(a, 50)
                + " negative " + sumUntilFault(a, -1));

        int[] nums = new int[4000], dens = new int[4000];
        for (int i = 0; i < nums.length; i++) {
            nums[i] = (i % 17 == 0) ? Integer.MIN_VALUE : i * 7919 - 100000;
            dens[i] = (i % 13) - 6 + (i % 29 == 0 ? -1 : 0);
        }
        System.out.println("divideAll " + divideAll(nums, dens));
        long[] ln = new long[100];
        for (int i = 0; i < ln.length; i++) ln[i] = Long.MAX_VALUE - i * 1000003L;
        long lt = 0;
        for (int k = 0; k < 500; k++) lt += longDivide(ln, 40 + k % 120);
        System.out.println("longDivide " + lt + " " + longDivide(ln, 5) + " " + longDivide(ln, 1000));

        String[] words = new String[3000];
        for (int i = 0; i < words.length; i++) words[i] = (i % 7 == 3) ? null : "w" + (i % 100);
        System.out.println("lengths " + lengths(words));

        int[][] rows = new int[300][];
        for (int r = 0; r < rows.length; r++) {
            rows[r] = new int[r % 10];
            for (int c = 0; c < rows[r].length; c++) rows[r][c] = r - c;
        }
        int ns = 0;
        for (int k = 0; k < 200; k++) ns += nodeSum(rows);
        rows[250] = null;
        System.out.println("nodeSum " + ns + " broken " + nodeSum(rows));

        Object[] things = new Object[3000];
        for (int i = 0; i < things.length; i++) {
            switch (i % 5) {
                case 0: things[i] = "str" + i; break;
                case 1: things[i] = Integer.valueOf(i); break;
                case 2: things[i] = null; break;
                case 3: things[i] = new StringBuilder("sb"); break;
                default: things[i] = "" + (char) ('a' + i % 26);
            }
        }
        System.out.println("countStrings " + countStrings(things));

        System.out.println("bank " + bank(20000));
        long[] bal = { 5000, 300, 10000 };
        System.out.println("firstOverdraft " + firstOverdraft(bal) + " left " + bal[0] + "," + bal[1] + "," + bal[2]);
        System.out.println("nested " + nested(6000));
    }
}
