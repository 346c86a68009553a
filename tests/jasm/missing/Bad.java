// Truncated after compiling: every use raises ClassFormatError.
public class Bad {
    static int x = 4;
    int y = 5;
    static int f() { return 1; }
    int v() { return 2; }
}
