// Deleted after compiling: every use raises NoClassDefFoundError.
public class Gone {
    static int x = 4;
    int y = 5;
    static int f() { return 1; }
    int v() { return 2; }
}
