// Deleted after compiling: a call through it raises NoClassDefFoundError.
public interface GoneFace {
    int w();
}
