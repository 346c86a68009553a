#!/usr/bin/env python3
"""Turns calls of ThisSlot.store into stores into local 0.

Every `invokestatic ThisSlot.store(LStoreThis;)V` in the code of the given
class files becomes `astore_0` followed by two nops: three bytes for three,
one reference taken and nothing left, so offsets, branches and stack maps
stay as javac wrote them (local 0 keeps its type: the stored value is a
StoreThis too).  javac never stores into local 0 of an instance method.

  gen_store_this.py CLASSFILE...       rewrites each class file in place

Used on StoreThis.class (tests/jasm/storethis); the machine's OpenJDK, run
on the rewritten class, gave its .expected.
"""
import sys

from gen_fcmp3 import rewrite

ASTORE_0 = 0x4B
STAND_INS = {('store', '(LStoreThis;)V'): ASTORE_0}


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for path in sys.argv[1:]:
        if rewrite(path, 'ThisSlot', STAND_INS) == 0:
            print('%s: no call of ThisSlot.store rewritten' % path, file=sys.stderr)
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
