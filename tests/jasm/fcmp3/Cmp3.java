// Stand-ins for the three-way compare instructions: gen_fcmp3.py rewrites
// each call of these in X87ThreeWay into the instruction of the same name
// (the call and the instruction take the same operands and leave one int),
// so that the compare's result is a value and not the condition of a
// branch, which is all javac emits.  Each stand-in gives the instruction's
// answer, so the program prints the same before and after the rewrite.
final class Cmp3 {
    static int fcmpl(float a, float b) { return a > b ? 1 : a == b ? 0 : -1; }
    static int fcmpg(float a, float b) { return a < b ? -1 : a == b ? 0 : 1; }
    static int dcmpl(double a, double b) { return a > b ? 1 : a == b ? 0 : -1; }
    static int dcmpg(double a, double b) { return a < b ? -1 : a == b ? 0 : 1; }
}
