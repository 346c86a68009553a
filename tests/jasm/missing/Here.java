// Present: an access through a null reference of it raises NullPointerException
// once its field or method has been resolved.
public class Here {
    int y = 5;
    int v() { return 2; }
}
