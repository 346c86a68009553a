// A hot call site that sees one implementation while it compiles, then a
// class loaded afterwards that overrides the method (or a second implementor
// of an interface) reaching the same compiled site: each call must take the
// new method.
public class ChaLateOverride {
    static class Shape {
        int area() { return 1; }
        int sides() { return 0; }
    }

    static class Square extends Shape {
        int area() { return 4; }
    }

    interface Sound {
        int loudness(int x);
    }

    static class Bell implements Sound {
        public int loudness(int x) { return x + 1; }
    }

    static class Drum implements Sound {
        public int loudness(int x) { return x * 10; }
    }

    static int total(Shape s, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += s.area() + s.sides();
        return t;
    }

    static int noise(Sound s, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += s.loudness(i);
        return t;
    }

    static Shape make(String name) throws Exception {
        return (Shape) Class.forName(name).newInstance();
    }

    public static void main(String[] args) throws Exception {
        Shape plain = new Shape();
        int warm = 0;
        for (int round = 0; round < 3000; round++)
            warm += total(plain, 3);
        System.out.println("warm shape " + warm);
        Sound bell = new Bell();
        int loud = 0;
        for (int round = 0; round < 3000; round++)
            loud += noise(bell, 4);
        System.out.println("warm sound " + loud);

        // Loaded only now: the compiled site must stop assuming Shape.area.
        Shape square = make("ChaLateOverride$Square");
        System.out.println("square " + total(square, 5) + " plain " + total(plain, 5));
        Shape[] mixed = {plain, square, plain, new Square()};
        int sum = 0;
        for (int round = 0; round < 500; round++)
            for (int k = 0; k < mixed.length; k++)
                sum += total(mixed[k], 2);
        System.out.println("mixed " + sum);

        Sound drum = new Drum();
        System.out.println("drum " + noise(drum, 5) + " bell " + noise(bell, 5));
        Sound[] both = {bell, drum};
        int s2 = 0;
        for (int round = 0; round < 500; round++)
            s2 += noise(both[round & 1], 3);
        System.out.println("both " + s2);
    }
}
