// Virtual calls whose target is only a guess (the method is overridden, so
// the class hierarchy cannot bind it): the compiled site inlines the guessed
// method behind a test of the receiver's method and keeps the real call for
// every other receiver, including classes loaded after the compile, and a
// null receiver raises only after the arguments were evaluated.
public class GuessedTargets {
    static class Animal {
        int speak(int x) { return x + 1; }
    }

    static class Dog extends Animal {
        int speak(int x) { return x * 2; }
    }

    // Inherits Dog.speak: the same method as a Dog.
    static class Puppy extends Dog {
    }

    // Loaded by name after the compiles.
    static class Bird extends Animal {
        int speak(int x) { return 100 - x; }
    }

    interface Op {
        int apply(int x);
    }

    static class Inc implements Op {
        public int apply(int x) { return x + 3; }
    }

    static class Dbl implements Op {
        public int apply(int x) { return x * 5; }
    }

    // One implementor, overridden below it: the call stays dispatched and
    // must reach Cube.area.
    interface Shape {
        int area(int k);
    }

    static class Box implements Shape {
        public int area(int k) { return k * k; }
    }

    static class Cube extends Box {
        public int area(int k) { return 6 * k * k; }
    }

    static int evaluated;

    static int arg(int x) {
        evaluated++;
        return x;
    }

    // The hot site: mostly Animal, now and then a Dog.
    static int chorus(Animal[] a, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += a[i % a.length].speak(arg(i));
        return t;
    }

    // The same site outside a loop.
    static int once(Animal a, int x) {
        return a.speak(arg(x)) + 7;
    }

    // A receiver whose class is known where the call is made (with a
    // handler, so that it is compiled on its own and not inlined into main's
    // loop; the call itself lies outside the handler's range).
    static int fresh(int x) {
        int r = new Animal().speak(x) * 3;
        try {
            evaluated += 0;
        } catch (IllegalStateException e) {
            r = -1;
        }
        return r;
    }

    static int areas(Shape[] a, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += a[i % a.length].area(arg(i));
        return t;
    }

    static int ops(Op[] o, int n) {
        int t = 0;
        for (int i = 0; i < n; i++)
            t += o[i % o.length].apply(i);
        return t;
    }

    static Animal make(String name) throws Exception {
        return (Animal) Class.forName(name).newInstance();
    }

    public static void main(String[] args) throws Exception {
        Animal cat = new Animal();
        Animal dog = new Dog();
        Animal[] mostly = {cat, cat, cat, cat, cat, cat, cat, dog};
        long warm = 0;
        for (int round = 0; round < 3000; round++)
            warm += chorus(mostly, 16) + once(round % 9 == 0 ? dog : cat, round);
        System.out.println("warm " + warm + " evaluated " + evaluated);
        int f = 0;
        for (int round = 0; round < 3000; round++)
            f += fresh(round);
        System.out.println("fresh " + f);

        Box box = new Box();
        Shape[] shapes = {box, box, box, new Cube()};
        long sa = 0;
        for (int round = 0; round < 3000; round++)
            sa += areas(shapes, 6);
        System.out.println("areas " + sa);
        evaluated = 0;
        try {
            System.out.println("areas " + areas(new Shape[] {box, new Cube(), null}, 6));
        } catch (NullPointerException e) {
            System.out.println("areas raised after " + evaluated + " arguments");
        }

        Op[] both = {new Inc(), new Dbl(), new Inc()};
        long o = 0;
        for (int round = 0; round < 3000; round++)
            o += ops(both, 7);
        System.out.println("ops " + o);

        // Every receiver still runs its own method.
        Animal[] each = {cat, dog, new Puppy()};
        for (int i = 0; i < each.length; i++)
            System.out.println("each " + i + " " + chorus(new Animal[] {each[i]}, 4) + " " + once(each[i], 10));

        // A null receiver: the argument is evaluated, then the call raises.
        Animal[] holes = {cat, dog, null, cat};
        evaluated = 0;
        try {
            System.out.println("holes " + chorus(holes, 8));
        } catch (NullPointerException e) {
            System.out.println("holes raised after " + evaluated + " arguments");
        }
        evaluated = 0;
        try {
            System.out.println("once null " + once(null, 5));
        } catch (NullPointerException e) {
            System.out.println("once null raised after " + evaluated + " arguments");
        }

        // Loaded only now: an overrider the compiled sites never saw, and a
        // class that inherits an overridden method.
        Animal late = make("GuessedTargets$Bird");
        Animal[] mixed = {cat, late, dog, late, new Puppy()};
        System.out.println("late " + chorus(mixed, 10) + " " + once(late, 3) + " " + once(cat, 3));
        for (int round = 0; round < 500; round++)
            warm += chorus(mixed, 5);
        System.out.println("late warm " + warm);
    }
}
