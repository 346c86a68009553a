#!/usr/bin/env python3
"""Writes SwitchSharedCode.class: switches of shapes javac does not emit.

Each method of the class is a tableswitch on k (keys 0..9) whose cases each
store an int constant into r and go to the join J (return r), while the
default target D is not J and is reached from outside the switch too
(an `if (k == 77)` before it).  javac always puts a goto of its own at a
`default: break label;`; here the switch names D directly.

  row        D                       a key without a case must give
  toReturn   return -1               -1
  toStore    r = -5, falls into J    -5

  gen_switch_shapes.py OUTDIR        writes OUTDIR/SwitchSharedCode.class

SwitchShared.java (beside the stub SwitchSharedCode.java that it compiles
against) calls them; the class written here replaces the stub's.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_bad_classes import (ACC_PUBLIC, ACC_STATIC, ACC_SUPER, BIPUSH, GOTO, ILOAD_0, IRETURN,  # noqa: E402
                             Pool, code, code_attr, member, s2, switch_pad, tableswitch, u2)

ICONST_M1, ICONST_0 = 0x02, 0x03
ILOAD_1, ISTORE_1 = 0x1b, 0x3c
IF_ICMPEQ = 0x9f
CASES = 10
SWITCH_PC = 9           # iconst_0 istore_1 iload_0 bipush 77 if_icmpeq iload_0


def case_constant(i):
    return 10 * i + 3


def shared_default(default_body):
    """r = 0; if (k == 77) goto D; switch (k) {case i: r = K_i; goto J}  D: default_body  J: return r."""
    cases_at = SWITCH_PC + 1 + switch_pad(SWITCH_PC) + 12 + 4 * CASES
    d = cases_at + 6 * CASES
    j = d + len(default_body)
    out = code([ICONST_0, ISTORE_1, ILOAD_0, BIPUSH, 77, IF_ICMPEQ], s2(d - 5), [ILOAD_0])
    out += tableswitch(0, CASES - 1, d - SWITCH_PC, [cases_at + 6 * i - SWITCH_PC for i in range(CASES)],
                       pad_pc=SWITCH_PC)
    assert len(out) == cases_at
    for i in range(CASES):
        at = len(out)
        out += code([BIPUSH, case_constant(i), ISTORE_1, GOTO], s2(j - (at + 3)))
    out += default_body
    assert len(out) == j
    return out + bytes([ILOAD_1, IRETURN])


ROWS = [
    ('toReturn', bytes([ICONST_M1, IRETURN])),
    ('toStore', bytes([BIPUSH, 0xFB, ISTORE_1])),   # r = -5, then J
]


def build():
    pool = Pool()
    this = pool.cls('SwitchSharedCode')
    sup = pool.cls('java/lang/Object')
    methods = [member(pool, ACC_PUBLIC | ACC_STATIC, name, '(I)I', code_attr(pool, 2, 2, shared_default(body)))
               for name, body in ROWS]
    data = struct.pack('>IHH', 0xCAFEBABE, 0, 49) + pool.data()
    data += u2(ACC_PUBLIC | ACC_SUPER) + u2(this) + u2(sup) + u2(0) + u2(0)
    data += u2(len(methods)) + b''.join(methods) + u2(0)
    return data


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], 'SwitchSharedCode.class'), 'wb') as f:
        f.write(build())


if __name__ == '__main__':
    main()
