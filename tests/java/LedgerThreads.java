// Bank accounts moved between by four threads through synchronized methods,
// a volatile long and double written by one thread and read by others, and
// a ledger whose totals must come out the same however threads interleave.
public class LedgerThreads {
    static final class Account {
        private long balance;
        private int ops;
        final int id;
        Account(int id, long balance) { this.id = id; this.balance = balance; }
        synchronized void deposit(long amount) { balance += amount; ops++; }
        synchronized void withdraw(long amount) { balance -= amount; ops++; }
        synchronized long balance() { return balance; }
        synchronized int ops() { return ops; }
    }

    static final class Bank {
        final Account[] accounts;
        private long transfers;
        private double fees;
        Bank(int n) {
            accounts = new Account[n];
            for (int i = 0; i < n; i++) accounts[i] = new Account(i, 1000L * (i + 1));
        }
        void transfer(int from, int to, long amount) {
            Account a = accounts[from], b = accounts[to];
            Account first = a.id < b.id ? a : b, second = a.id < b.id ? b : a;
            synchronized (first) {
                synchronized (second) {
                    a.withdraw(amount);
                    b.deposit(amount);
                }
            }
            count(amount);
        }
        synchronized void count(long amount) {
            transfers++;
            fees += amount * 0.25;
        }
        long total() {
            long t = 0;
            for (int i = 0; i < accounts.length; i++) t += accounts[i].balance();
            return t;
        }
    }

    static volatile long published;
    static volatile double publishedD;
    static volatile boolean done;

    public static void main(String[] args) throws InterruptedException {
        final Bank bank = new Bank(8);
        final long before = bank.total();
        Thread[] workers = new Thread[4];
        final long[] netByThread = new long[workers.length];
        for (int w = 0; w < workers.length; w++) {
            final int me = w;
            workers[w] = new Thread() {
                public void run() {
                    int seed = 17 + me * 7919;
                    for (int i = 0; i < 3000; i++) {
                        seed = seed * 1103515245 + 12345;
                        int from = (seed >>> 8) % 8;
                        int to = (seed >>> 16) % 8;
                        if (from == to) to = (to + 1) % 8;
                        long amount = 1 + ((seed >>> 4) & 63);
                        bank.transfer(from, to, amount);
                        if (from == me) netByThread[me] -= amount;
                        if (to == me) netByThread[me] += amount;
                    }
                }
            };
        }
        // one writer publishes values whose two halves always agree;
        // readers count torn values (there must be none)
        Thread writer = new Thread() {
            public void run() {
                for (long k = 1; k <= 20000; k++) {
                    published = k * 0x100000001L;
                    publishedD = (double) k;
                }
                done = true;
            }
        };
        final int[] torn = new int[2];
        final long[] lastSeen = new long[2];
        Thread[] readers = new Thread[2];
        for (int r = 0; r < readers.length; r++) {
            final int me = r;
            readers[r] = new Thread() {
                public void run() {
                    long prev = 0;
                    while (!done) {
                        long v = published;
                        if ((int) v != (int) (v >>> 32)) torn[me]++;
                        if (v < prev) torn[me]++;
                        prev = v;
                        double d = publishedD;
                        if (d != Math.floor(d) || d < 0 || d > 20000) torn[me]++;
                    }
                    lastSeen[me] = published;
                }
            };
        }
        for (int i = 0; i < workers.length; i++) workers[i].start();
        writer.start();
        for (int i = 0; i < readers.length; i++) readers[i].start();
        for (int i = 0; i < workers.length; i++) workers[i].join();
        writer.join();
        for (int i = 0; i < readers.length; i++) readers[i].join();

        System.out.println("total before " + before + " after " + bank.total());
        System.out.println("transfers " + bank.transfers + " fees " + bank.fees);
        StringBuffer sb = new StringBuffer();
        int ops = 0;
        for (int i = 0; i < bank.accounts.length; i++) {
            sb.append(bank.accounts[i].balance()).append(' ');
            ops += bank.accounts[i].ops();
        }
        System.out.println("balances " + sb.toString().trim());
        System.out.println("ops " + ops);
        System.out.println("net by thread " + netByThread[0] + " " + netByThread[1] + " " + netByThread[2] + " " + netByThread[3]);
        System.out.println("torn " + (torn[0] + torn[1]) + " last " + Long.toHexString(lastSeen[0]) + " " + Long.toHexString(lastSeen[1])
            + " final " + publishedD);

        // a counter shared under one lock by three threads
        final Object lock = new Object();
        final long[] counter = new long[1];
        final double[] dsum = new double[1];
        Thread[] adders = new Thread[3];
        for (int t = 0; t < adders.length; t++) {
            final int me = t;
            adders[t] = new Thread() {
                public void run() {
                    for (int i = 0; i < 5000; i++) {
                        synchronized (lock) {
                            counter[0] += me + 1;
                            dsum[0] += 0.5;
                        }
                    }
                }
            };
            adders[t].start();
        }
        for (int t = 0; t < adders.length; t++) adders[t].join();
        System.out.println("counter " + counter[0] + " dsum " + dsum[0]);
    }
}
