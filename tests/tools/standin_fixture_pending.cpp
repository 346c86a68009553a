// A weak stand-in that nothing overrides, linked only into the objects the
// stand-in check's self-test reads: with every optimizer entry of the
// compiler built, the check must still be seen to find a linked stand-in.
#define PENDING __attribute__((weak))

PENDING int orva_standin_fixture() { return 1; }
