// HandlerRegs: a try-with-resources handler closes its resource after the
// body threw from a call.  The handler's code must not take a local from a
// register: the throwing call clobbered the caller-saved ones, and only the
// frame holds the resource (a handler once called b.close() through ecx, so
// "close-b" went missing and the suppressed exception was lost).  The
// methods run after warm() so that they are compiled with their string
// building inlined, as a longer program would have them.
public class HandlerRegs {
    static void p(String s) { System.out.println(s); }

    static StringBuilder trail = new StringBuilder();

    static class Res implements AutoCloseable {
        final String name;
        final boolean failClose;
        Res(String name, boolean failClose) { this.name = name; this.failClose = failClose; trail.append("open-" + name + " "); }
        public void close() {
            trail.append("close-" + name + " ");
            if (failClose) throw new IllegalStateException("close " + name);
        }
    }

    // Resolves and compiles what the methods below call.
    static void warm() {
        RuntimeException e = new RuntimeException("warm");
        trail.append("w ");
        p("warm: " + e.getMessage() + " " + e.getSuppressed().length + " " + trail);
        trail.setLength(0);
    }

    // Never inlined (it has a handler): the builder's string comes from a call.
    static String str(StringBuilder sb) {
        try {
            return sb.toString();
        } catch (RuntimeException e) {
            return null;
        }
    }

    static void twrCall() {
        try (Res a = new Res("a", false); Res b = new Res("b", true)) {
            trail.append("body ");
            throw new RuntimeException("body failed");
        } catch (RuntimeException e) {
            Throwable[] s = e.getSuppressed();
            p(str(new StringBuilder().append("twrCall: ").append(e.getMessage()).append(" suppressed ")
                      .append(s.length).append(" ").append(s[0].getMessage())));
        }
        p(str(new StringBuilder().append("twrCall trail: ").append(trail)));
        trail.setLength(0);
    }

    static void twr() {
        try (Res a = new Res("a", false); Res b = new Res("b", true)) {
            trail.append("body ");
            throw new RuntimeException("body failed");
        } catch (RuntimeException e) {
            Throwable[] s = e.getSuppressed();
            p("twr: " + e.getMessage() + " suppressed " + s.length + " " + s[0].getMessage());
        }
        p("twr trail: " + trail);
        trail.setLength(0);
    }

    public static void main(String[] args) {
        warm();
        for (int i = 0; i < 2; i++) {
            twrCall();
            twr();
        }
    }
}
