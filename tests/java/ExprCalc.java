// A tokenizer and recursive-descent evaluator over strings and char arrays:
// integers, doubles, identifiers, operators with precedence, parentheses and
// syntax errors reported by exception, run over many generated expressions.
public class ExprCalc {
    static final int NUM = 1, IDENT = 2, OP = 3, LPAR = 4, RPAR = 5, END = 6;

    static class ParseError extends RuntimeException {
        final int pos;
        ParseError(String m, int pos) { super(m); this.pos = pos; }
    }

    static class Lexer {
        final char[] buf;
        int pos;
        int kind;
        long ival;
        double dval;
        boolean isDouble;
        char op;
        String ident;

        Lexer(String s) { buf = s.toCharArray(); }

        void next() {
            while (pos < buf.length && (buf[pos] == ' ' || buf[pos] == '\t')) pos++;
            if (pos >= buf.length) { kind = END; return; }
            char c = buf[pos];
            if (c >= '0' && c <= '9') {
                long v = 0;
                int start = pos;
                while (pos < buf.length && Character.isDigit(buf[pos])) {
                    v = v * 10 + (buf[pos] - '0');
                    pos++;
                }
                isDouble = false;
                if (pos < buf.length && buf[pos] == '.') {
                    pos++;
                    double frac = 0.1;
                    double d = v;
                    while (pos < buf.length && buf[pos] >= '0' && buf[pos] <= '9') {
                        d += (buf[pos] - '0') * frac;
                        frac /= 10;
                        pos++;
                    }
                    isDouble = true;
                    dval = d;
                }
                ival = v;
                kind = NUM;
                if (pos - start > 18) throw new ParseError("number too long", start);
                return;
            }
            if (Character.isLetter(c) || c == '_') {
                int start = pos;
                while (pos < buf.length && (Character.isLetterOrDigit(buf[pos]) || buf[pos] == '_')) pos++;
                ident = new String(buf, start, pos - start);
                kind = IDENT;
                return;
            }
            pos++;
            switch (c) {
                case '(': kind = LPAR; return;
                case ')': kind = RPAR; return;
                case '+': case '-': case '*': case '/': case '%': case '^': case '&': case '|':
                    kind = OP; op = c; return;
                default:
                    throw new ParseError("bad char '" + c + "'", pos - 1);
            }
        }
    }

    // Values are doubles when any operand was a double, longs otherwise.
    static final class Val {
        final boolean dbl;
        final long l;
        final double d;
        Val(long l) { this.dbl = false; this.l = l; this.d = l; }
        Val(double d) { this.dbl = true; this.l = (long) d; this.d = d; }
        public String toString() { return dbl ? "d" + Long.toHexString(Double.doubleToLongBits(d)) : "l" + l; }
    }

    final Lexer lx;
    final java.util.HashMap<String, Val> vars;

    ExprCalc(String s, java.util.HashMap<String, Val> vars) {
        lx = new Lexer(s);
        this.vars = vars;
        lx.next();
    }

    static int prec(char op) {
        switch (op) {
            case '|': return 1;
            case '&': return 2;
            case '+': case '-': return 3;
            case '*': case '/': case '%': return 4;
            case '^': return 5;
            default: return -1;
        }
    }

    Val expr(int minPrec) {
        Val left = unary();
        while (lx.kind == OP && prec(lx.op) >= minPrec) {
            char op = lx.op;
            int p = prec(op);
            lx.next();
            Val right = expr(op == '^' ? p : p + 1);
            left = apply(op, left, right);
        }
        return left;
    }

    Val unary() {
        if (lx.kind == OP && lx.op == '-') {
            lx.next();
            Val v = unary();
            return v.dbl ? new Val(-v.d) : new Val(-v.l);
        }
        return primary();
    }

    Val primary() {
        switch (lx.kind) {
            case NUM: {
                Val v = lx.isDouble ? new Val(lx.dval) : new Val(lx.ival);
                lx.next();
                return v;
            }
            case IDENT: {
                String name = lx.ident;
                int at = lx.pos;
                lx.next();
                Val v = vars.get(name);
                if (v == null) throw new ParseError("unknown " + name, at);
                return v;
            }
            case LPAR: {
                lx.next();
                Val v = expr(1);
                if (lx.kind != RPAR) throw new ParseError("missing )", lx.pos);
                lx.next();
                return v;
            }
            default:
                throw new ParseError("unexpected token " + lx.kind, lx.pos);
        }
    }

    static Val apply(char op, Val a, Val b) {
        if (a.dbl || b.dbl) {
            double x = a.d, y = b.d;
            switch (op) {
                case '+': return new Val(x + y);
                case '-': return new Val(x - y);
                case '*': return new Val(x * y);
                case '/': return new Val(x / y);
                case '%': return new Val(x % y);
                case '^': return new Val(Math.pow(x, Math.floor(y)));
                default: throw new ParseError("bitwise on double", -1);
            }
        }
        long x = a.l, y = b.l;
        switch (op) {
            case '+': return new Val(x + y);
            case '-': return new Val(x - y);
            case '*': return new Val(x * y);
            case '/': return new Val(x / y);
            case '%': return new Val(x % y);
            case '^': {
                long r = 1;
                for (long i = 0; i < (y & 63); i++) r *= x;
                return new Val(r);
            }
            case '&': return new Val(x & y);
            case '|': return new Val(x | y);
            default: throw new ParseError("op " + op, -1);
        }
    }

    static String eval(String s, java.util.HashMap<String, Val> vars) {
        try {
            ExprCalc p = new ExprCalc(s, vars);
            Val v = p.expr(1);
            if (p.lx.kind != END) throw new ParseError("trailing", p.lx.pos);
            return v.toString();
        } catch (ParseError e) {
            return "error@" + e.pos + ":" + e.getMessage();
        } catch (ArithmeticException e) {
            return "arith";
        }
    }

    public static void main(String[] args) {
        java.util.HashMap<String, Val> vars = new java.util.HashMap<String, Val>();
        vars.put("x", new Val(7));
        vars.put("y", new Val(-3));
        vars.put("half", new Val(0.5));
        vars.put("big", new Val(Long.MAX_VALUE));
        vars.put("min", new Val(Long.MIN_VALUE));
        String[] fixed = {
            "1 + 2 * 3", "(1 + 2) * 3", "2 ^ 3 ^ 2", "x * y - 4 % 3", "-x / 2", "half * 3",
            "1.5 + 2.25", "big + 1", "min / -1", "min % -1", "10 / 0", "10.0 / 0", "0.0 / 0 * -1",
            "x & 6 | 8", "(3", "3 $ 4", "unknownvar + 1", "1 2", "half & 1", "-0.0 * 1",
            "12345678901234567890", "2 ^ 64", "3 ^ 40", "((((x))))", "x % -5", "-7 % 5.5",
        };
        for (int i = 0; i < fixed.length; i++) System.out.println(fixed[i] + " = " + eval(fixed[i], vars));

        // Generated expressions: a linear congruential stream picks tokens.
        char[] ops = {'+', '-', '*', '/', '%', '&', '|'};
        long seed = 12345;
        long hash = 0;
        int errors = 0, ariths = 0, doubles = 0;
        StringBuilder sb = new StringBuilder();
        for (int n = 0; n < 3000; n++) {
            sb.setLength(0);
            int terms = 2 + (int) ((seed >>> 33) % 6);
            int open = 0;
            for (int t = 0; t < terms; t++) {
                seed = seed * 6364136223846793005L + 1442695040888963407L;
                int r = (int) (seed >>> 40);
                if ((r & 7) == 0) { sb.append('('); open++; }
                switch ((r >>> 3) % 5) {
                    case 0: sb.append(r % 1000); break;
                    case 1: sb.append('x'); break;
                    case 2: sb.append('y'); break;
                    case 3: sb.append((r >>> 5) % 100).append('.').append(r % 10); break;
                    default: sb.append(r % 17); break;
                }
                if (open > 0 && (r & 0x300) == 0x300) { sb.append(')'); open--; }
                if (t + 1 < terms) sb.append(' ').append(ops[(r >>> 12) % ops.length]).append(' ');
            }
            if ((seed & 0x10000) == 0) while (open-- > 0) sb.append(')');
            String res = eval(sb.toString(), vars);
            if (res.startsWith("error")) errors++;
            else if (res.equals("arith")) ariths++;
            else if (res.charAt(0) == 'd') doubles++;
            hash = hash * 31 + res.hashCode();
            if (n % 500 == 0) System.out.println(n + ": " + sb + " = " + res);
        }
        System.out.println("errors " + errors + " ariths " + ariths + " doubles " + doubles + " hash " + hash);
    }
}
