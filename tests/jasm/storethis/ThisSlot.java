// Stand-in for a store into local 0: gen_store_this.py rewrites each call of
// ThisSlot.store in StoreThis into `astore_0` (the call and the store both
// take one reference and leave nothing), which javac never emits in an
// instance method.  The stand-in itself does nothing, so the program prints
// other values before the rewrite.
final class ThisSlot {
    static void store(StoreThis s) {}
}
