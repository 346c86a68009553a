// A small register machine: programs are int[] of opcodes and operands,
// run by a switch loop with long registers.
public class RegisterVm {
    static final int HALT = 0, LOADI = 1, ADD = 2, SUB = 3, MUL = 4, JNZ = 5,
        DEC = 6, MOV = 7, JMP = 8, MOD = 9, SHL = 10, SHR = 11, XOR = 12,
        PRINT = 13, JLT = 14, CALL = 15, RET = 16, DIVI = 17, NEG = 18, USHR = 19;

    long[] regs = new long[8];
    int[] callStack = new int[64];
    int sp;
    long steps;
    StringBuffer out = new StringBuffer();

    long run(int[] code) {
        int pc = 0;
        sp = 0;
        while (true) {
            steps++;
            int op = code[pc];
            switch (op) {
            case HALT:
                return regs[0];
            case LOADI:
                regs[code[pc + 1]] = code[pc + 2];
                pc += 3;
                break;
            case ADD:
                regs[code[pc + 1]] += regs[code[pc + 2]];
                pc += 3;
                break;
            case SUB:
                regs[code[pc + 1]] -= regs[code[pc + 2]];
                pc += 3;
                break;
            case MUL:
                regs[code[pc + 1]] *= regs[code[pc + 2]];
                pc += 3;
                break;
            case JNZ:
                if (regs[code[pc + 1]] != 0) pc = code[pc + 2];
                else pc += 3;
                break;
            case DEC:
                regs[code[pc + 1]]--;
                pc += 2;
                break;
            case MOV:
                regs[code[pc + 1]] = regs[code[pc + 2]];
                pc += 3;
                break;
            case JMP:
                pc = code[pc + 1];
                break;
            case MOD: {
                long d = regs[code[pc + 2]];
                regs[code[pc + 1]] = d == 0 ? -1 : regs[code[pc + 1]] % d;
                pc += 3;
                break;
            }
            case SHL:
                regs[code[pc + 1]] <<= code[pc + 2];
                pc += 3;
                break;
            case SHR:
                regs[code[pc + 1]] >>= code[pc + 2];
                pc += 3;
                break;
            case USHR:
                regs[code[pc + 1]] >>>= code[pc + 2];
                pc += 3;
                break;
            case XOR:
                regs[code[pc + 1]] ^= regs[code[pc + 2]];
                pc += 3;
                break;
            case PRINT:
                out.append('r').append(code[pc + 1]).append('=').append(regs[code[pc + 1]]).append(' ');
                pc += 2;
                break;
            case JLT:
                if (regs[code[pc + 1]] < regs[code[pc + 2]]) pc = code[pc + 3];
                else pc += 4;
                break;
            case CALL:
                callStack[sp++] = pc + 2;
                pc = code[pc + 1];
                break;
            case RET:
                pc = callStack[--sp];
                break;
            case DIVI:
                regs[code[pc + 1]] /= code[pc + 2];
                pc += 3;
                break;
            case NEG:
                regs[code[pc + 1]] = -regs[code[pc + 1]];
                pc += 2;
                break;
            default:
                throw new IllegalStateException("bad opcode " + op + " at " + pc);
            }
        }
    }

    // r0 = n!, computed with r1 = n counting down
    static int[] factorial(int n) {
        return new int[] {
            LOADI, 0, 1,      // 0
            LOADI, 1, n,      // 3
            MUL, 0, 1,        // 6
            DEC, 1,           // 9
            JNZ, 1, 6,        // 11
            HALT              // 14
        };
    }

    // r0 = fib(n) iteratively
    static int[] fib(int n) {
        return new int[] {
            LOADI, 0, 0,      // 0  a
            LOADI, 1, 1,      // 3  b
            LOADI, 2, n,      // 6  count
            MOV, 3, 1,        // 9  t = b
            ADD, 1, 0,        // 12 b += a
            MOV, 0, 3,        // 15 a = t
            DEC, 2,           // 18
            JNZ, 2, 9,        // 20
            HALT              // 23
        };
    }

    // xorshift-like mixing loop: r0 accumulates, r4 state
    static int[] mixer(int seed, int rounds) {
        return new int[] {
            LOADI, 4, seed,   // 0
            LOADI, 2, rounds, // 3
            LOADI, 0, 0,      // 6
            MOV, 5, 4,        // 9
            SHL, 5, 13,       // 12
            XOR, 4, 5,        // 15
            MOV, 5, 4,        // 18
            USHR, 5, 7,       // 21
            XOR, 4, 5,        // 24
            MOV, 5, 4,        // 27
            SHL, 5, 17,       // 30
            XOR, 4, 5,        // 33
            ADD, 0, 4,        // 36
            DEC, 2,           // 39
            JNZ, 2, 9,        // 41
            HALT              // 44
        };
    }

    // counts primes below n by trial division, using CALL/RET for the test
    static int[] primes(int n) {
        return new int[] {
            LOADI, 0, 0,      // 0  count
            LOADI, 1, 2,      // 3  candidate
            LOADI, 7, n,      // 6  limit
            LOADI, 6, 1,      // 9  one
            JLT, 1, 7, 19,    // 12 while candidate < limit
            HALT,             // 16
            HALT, HALT,       // 17 padding
            CALL, 30,         // 19 r3 = isPrime(r1)
            ADD, 0, 3,        // 21
            ADD, 1, 6,        // 24
            JMP, 12,          // 27
            HALT,             // 29
            // isPrime: r2 divisor, r3 result, r5 scratch
            LOADI, 3, 1,      // 30
            LOADI, 2, 2,      // 33
            MOV, 5, 2,        // 36 loop: if d*d > c return
            MUL, 5, 2,        // 39
            JLT, 1, 5, 60,    // 42 c < d*d -> done
            MOV, 5, 1,        // 46
            MOD, 5, 2,        // 49
            JNZ, 5, 62,       // 52 not divisible -> next
            LOADI, 3, 0,      // 55
            RET,              // 58
            HALT,             // 59
            RET,              // 60
            HALT,             // 61
            ADD, 2, 6,        // 62
            JMP, 36           // 65
        };
    }

    static int[] shifts() {
        return new int[] {
            LOADI, 0, -123456789, // 0
            MOV, 1, 0,        // 3
            SHR, 1, 3,        // 6
            PRINT, 1,         // 9
            MOV, 2, 0,        // 11
            USHR, 2, 3,       // 14
            PRINT, 2,         // 17
            MOV, 3, 0,        // 19
            SHL, 3, 40,       // 22
            PRINT, 3,         // 25
            MOV, 4, 0,        // 27
            SHL, 4, 65,       // 30  shift count taken mod 64
            PRINT, 4,         // 33
            DIVI, 0, -7,      // 35
            PRINT, 0,         // 38
            NEG, 0,           // 40
            PRINT, 0,         // 42
            HALT
        };
    }

    public static void main(String[] args) {
        RegisterVm vm = new RegisterVm();
        for (int n = 0; n <= 25; n += 5) {
            System.out.println("fact(" + n + ") = " + vm.run(factorial(n == 0 ? 1 : n)));
        }
        long sum = 0;
        for (int rep = 0; rep < 200; rep++) {
            sum += vm.run(factorial(1 + rep % 21));
        }
        System.out.println("sum of factorials = " + sum);
        for (int n = 1; n <= 92; n += 13) {
            System.out.println("fib(" + n + ") = " + vm.run(fib(n)));
        }
        System.out.println("fib(100) wraps to " + vm.run(fib(100)));
        long h = 0;
        for (int seed = 1; seed <= 40; seed++) {
            h = h * 31 + vm.run(mixer(seed * 2654435 + 7, 300));
        }
        System.out.println("mixer hash = " + h);
        System.out.println("primes below 2000 = " + vm.run(primes(2000)));
        vm.run(shifts());
        System.out.println(vm.out.toString().trim());
        System.out.println("steps = " + vm.steps);
        try {
            vm.run(new int[] { LOADI, 0, 1, 99 });
        } catch (IllegalStateException e) {
            System.out.println("caught " + e.getMessage());
        }
        try {
            vm.run(new int[] { LOADI, 0, 5, DIVI, 0, 0, HALT });
        } catch (ArithmeticException e) {
            System.out.println("caught ArithmeticException");
        }
        try {
            vm.run(new int[] { LOADI, 0, 5, JMP, 1000 });
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("caught ArrayIndexOutOfBoundsException");
        }
    }
}
