import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

// A tokenizer and recursive-descent evaluator for a small expression
// language with variables, assignments, integer and hex literals, and
// a pretty-printer built on StringBuffer.
public class ExprParser {
    static final int NUM = 0, IDENT = 1, OP = 2, LPAREN = 3, RPAREN = 4, END = 5, ASSIGN = 6, SEMI = 7;

    static final class Token {
        final int kind;
        final String text;
        final long value;
        final int pos;
        Token(int kind, String text, long value, int pos) { this.kind = kind; this.text = text; this.value = value; this.pos = pos; }
    }

    static List tokenize(String src) {
        List out = new ArrayList();
        int i = 0, n = src.length();
        while (i < n) {
            char c = src.charAt(i);
            if (Character.isWhitespace(c)) { i++; continue; }
            int start = i;
            if (Character.isDigit(c)) {
                long v = 0;
                if (c == '0' && i + 1 < n && (src.charAt(i + 1) == 'x' || src.charAt(i + 1) == 'X')) {
                    i += 2;
                    while (i < n && Character.digit(src.charAt(i), 16) >= 0) v = v * 16 + Character.digit(src.charAt(i++), 16);
                } else {
                    while (i < n && Character.isDigit(src.charAt(i))) v = v * 10 + (src.charAt(i++) - '0');
                }
                out.add(new Token(NUM, src.substring(start, i), v, start));
            } else if (Character.isJavaIdentifierStart(c)) {
                while (i < n && Character.isJavaIdentifierPart(src.charAt(i))) i++;
                out.add(new Token(IDENT, src.substring(start, i), 0, start));
            } else if (c == '(') { out.add(new Token(LPAREN, "(", 0, i++)); }
            else if (c == ')') { out.add(new Token(RPAREN, ")", 0, i++)); }
            else if (c == ';') { out.add(new Token(SEMI, ";", 0, i++)); }
            else if (c == '=' && (i + 1 >= n || src.charAt(i + 1) != '=')) { out.add(new Token(ASSIGN, "=", 0, i++)); }
            else if ("+-*/%^&|<>=!~".indexOf(c) >= 0) {
                i++;
                if (i < n && (c == '<' || c == '>' || c == '=' || c == '!') && (src.charAt(i) == c || src.charAt(i) == '=')) i++;
                if (i < n && c == '>' && src.charAt(i - 1) == '>' && src.charAt(i) == '>') i++;
                out.add(new Token(OP, src.substring(start, i), 0, start));
            } else {
                throw new IllegalArgumentException("unexpected '" + c + "' at " + i);
            }
        }
        out.add(new Token(END, "<end>", 0, n));
        return out;
    }

    List toks;
    int p;
    Map vars = new HashMap();
    StringBuffer trace = new StringBuffer();

    Token peek() { return (Token) toks.get(p); }
    Token next() { return (Token) toks.get(p++); }
    boolean isOp(String s) { Token t = peek(); return t.kind == OP && t.text.equals(s); }

    static int prec(String op) {
        if (op.equals("|")) return 1;
        if (op.equals("^")) return 2;
        if (op.equals("&")) return 3;
        if (op.equals("==") || op.equals("!=")) return 4;
        if (op.equals("<") || op.equals(">") || op.equals("<=") || op.equals(">=")) return 5;
        if (op.equals("<<") || op.equals(">>") || op.equals(">>>")) return 6;
        if (op.equals("+") || op.equals("-")) return 7;
        if (op.equals("*") || op.equals("/") || op.equals("%")) return 8;
        return -1;
    }

    static long apply(String op, long a, long b) {
        char c0 = op.charAt(0);
        switch (c0) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        case '/': return a / b;
        case '%': return a % b;
        case '&': return a & b;
        case '|': return a | b;
        case '^': return a ^ b;
        case '=': return a == b ? 1 : 0;
        case '!': return a != b ? 1 : 0;
        case '<':
            if (op.length() == 1) return a < b ? 1 : 0;
            return op.charAt(1) == '<' ? a << b : (a <= b ? 1 : 0);
        case '>':
            if (op.length() == 1) return a > b ? 1 : 0;
            if (op.length() == 3) return a >>> b;
            return op.charAt(1) == '>' ? a >> b : (a >= b ? 1 : 0);
        default: throw new IllegalStateException(op);
        }
    }

    long parseBinary(int minPrec) {
        long left = parseUnary();
        while (peek().kind == OP && prec(peek().text) >= minPrec) {
            String op = next().text;
            long right = parseBinary(prec(op) + 1);
            left = apply(op, left, right);
        }
        return left;
    }

    long parseUnary() {
        if (isOp("-")) { next(); return -parseUnary(); }
        if (isOp("~")) { next(); return ~parseUnary(); }
        if (isOp("!")) { next(); return parseUnary() == 0 ? 1 : 0; }
        Token t = next();
        switch (t.kind) {
        case NUM: return t.value;
        case IDENT: {
            if (peek().kind == LPAREN) {
                next();
                long arg = parseBinary(0);
                expect(RPAREN);
                return call(t.text, arg);
            }
            Long v = (Long) vars.get(t.text);
            if (v == null) throw new IllegalArgumentException("undefined " + t.text + " at " + t.pos);
            return v.longValue();
        }
        case LPAREN: {
            long v = parseBinary(0);
            expect(RPAREN);
            return v;
        }
        default: throw new IllegalArgumentException("unexpected " + t.text + " at " + t.pos);
        }
    }

    long call(String fn, long arg) {
        if (fn.equals("abs")) return Math.abs(arg);
        if (fn.equals("sq")) return arg * arg;
        if (fn.equals("fact")) { long r = 1; for (long i = 2; i <= arg; i++) r *= i; return r; }
        if (fn.equals("bits")) return Long.bitCount(arg);
        throw new IllegalArgumentException("no function " + fn);
    }

    void expect(int kind) {
        Token t = next();
        if (t.kind != kind) throw new IllegalArgumentException("expected kind " + kind + " got " + t.text + " at " + t.pos);
    }

    long runProgram(String src) {
        toks = tokenize(src);
        p = 0;
        long last = 0;
        while (peek().kind != END) {
            if (peek().kind == IDENT && ((Token) toks.get(p + 1)).kind == ASSIGN) {
                String name = next().text;
                next();
                last = parseBinary(0);
                vars.put(name, new Long(last));
                trace.append(name).append('=').append(last).append(' ');
            } else {
                last = parseBinary(0);
            }
            if (peek().kind == SEMI) next();
        }
        return last;
    }

    static String camelToSnake(String s) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (Character.isUpperCase(c)) {
                if (i > 0) sb.append('_');
                sb.append(Character.toLowerCase(c));
            } else {
                sb.append(c);
            }
        }
        return sb.toString();
    }

    static String caesar(String s, int k) {
        char[] cs = s.toCharArray();
        for (int i = 0; i < cs.length; i++) {
            char c = cs[i];
            if (c >= 'a' && c <= 'z') cs[i] = (char) ('a' + (c - 'a' + k + 26) % 26);
            else if (c >= 'A' && c <= 'Z') cs[i] = (char) ('A' + (c - 'A' + k + 26) % 26);
            else if (Character.isDigit(c)) cs[i] = (char) ('0' + (c - '0' + k % 10 + 10) % 10);
        }
        return new String(cs);
    }

    public static void main(String[] args) {
        String[] programs = {
            "1 + 2 * 3",
            "(1 + 2) * 3 - -4",
            "x = 10; y = x * x + 0x1F; y % 7",
            "a = 1 << 40; b = a >> 3; c = -a >>> 60; a | b ^ c",
            "n = 20; fact(n) / fact(n - 2)",
            "~0 & 0xFF == 255",
            "abs(-9223372036854775807 - 1)",
            "bits(0xFFFF) + sq(12) * !0",
            "m = 5 <= 5; k = 3 != 3; m * 100 + k",
            "q = 100; q = q - 1; q = q * q; q",
        };
        ExprParser ev = new ExprParser();
        for (int i = 0; i < programs.length; i++) {
            System.out.println(programs[i] + "  =>  " + ev.runProgram(programs[i]));
        }
        System.out.println("trace: " + ev.trace.toString().trim());

        // a hot loop: evaluate a generated expression many times
        ExprParser hot = new ExprParser();
        long total = 0;
        for (int i = 0; i < 400; i++) {
            String src = "v = " + i + "; w = v * v - " + (i % 7) + " * v + 0x" + Integer.toHexString(i * 31) + "; w % 1000 + (v << 2) - (w >> 1)";
            total += hot.runProgram(src);
        }
        System.out.println("hot total = " + total);

        String[] bad = { "1 +", "(2 * 3", "zz + 1", "4 $ 5", "nope(3)", "7 / (3 - 3)" };
        for (int i = 0; i < bad.length; i++) {
            try {
                System.out.println("no error? " + new ExprParser().runProgram(bad[i]));
            } catch (IllegalArgumentException e) {
                System.out.println("error: " + e.getMessage());
            } catch (ArithmeticException e) {
                System.out.println("arith: " + e.getMessage());
            }
        }
        String[] idents = { "parseBinaryExpr", "X", "already_snake", "HTTPServer", "a1B2c3" };
        for (int i = 0; i < idents.length; i++) System.out.print(camelToSnake(idents[i]) + " ");
        System.out.println();
        String msg = "Hello, World 2024! zebra";
        String enc = caesar(msg, 3);
        System.out.println(enc + " | " + caesar(enc, -3));
        int letters = 0, digits = 0, spaces = 0, upper = 0, other = 0;
        String sample = "The 3 quick Brown foxes, 12 lazy DOGS\t\n and \u00c9mile.";
        for (int rep = 0; rep < 300; rep++) {
            for (int i = 0; i < sample.length(); i++) {
                char c = sample.charAt(i);
                if (Character.isLetter(c)) { letters++; if (Character.isUpperCase(c)) upper++; }
                else if (Character.isDigit(c)) digits++;
                else if (Character.isWhitespace(c)) spaces++;
                else other++;
            }
        }
        System.out.println("letters=" + letters + " upper=" + upper + " digits=" + digits + " spaces=" + spaces + " other=" + other);
        System.out.println("digit/forDigit: " + Character.digit('z', 36) + " " + Character.digit('8', 8) + " " + Character.forDigit(11, 16) + " " + Character.getNumericValue('7'));
    }
}
