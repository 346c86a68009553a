#!/usr/bin/env python3
"""Turns calls of the Cmp3 stand-ins into the three-way compare instructions.

Every `invokestatic Cmp3.fcmpl(FF)I` (and fcmpg, dcmpl(DD)I, dcmpg) in the
code of the given class files becomes the instruction of the same name
followed by two nops: three bytes for three, the same operands taken and
the same int left, so offsets, branches and stack maps stay as javac wrote
them.  javac itself emits these instructions only before a branch, which
the compiler fuses into a compare-and-branch; after the rewrite the answer
is a value.

  gen_fcmp3.py CLASSFILE...       rewrites each class file in place

Used on X87ThreeWay.class (tests/jasm/fcmp3); the machine's OpenJDK, run on
the rewritten class, gave its .expected.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from classfile import pool_entries  # noqa: E402

OPCODES = {('fcmpl', '(FF)I'): 0x95, ('fcmpg', '(FF)I'): 0x96, ('dcmpl', '(DD)I'): 0x97,
           ('dcmpg', '(DD)I'): 0x98}
INVOKESTATIC = 0xB8

# Lengths of the instructions of fixed length (opcode byte included); the
# switches and wide are measured where they stand.
LENGTH = [1] * 256
for op in (0x10, 0x12, 0x15, 0x16, 0x17, 0x18, 0x19, 0x36, 0x37, 0x38, 0x39, 0x3A, 0xA9, 0xBC):
    LENGTH[op] = 2
for op in list(range(0x99, 0xA9)) + [0x11, 0x13, 0x14, 0x84, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
                                     0xBB, 0xBD, 0xC0, 0xC1, 0xC6, 0xC7]:
    LENGTH[op] = 3
LENGTH[0xC5] = 4
for op in (0xB9, 0xBA, 0xC8, 0xC9):
    LENGTH[op] = 5


def parse_pool(data):
    """The constant pool by index: (tag, offset of the entry); and the
    offset after the pool."""
    entries, end = pool_entries(data)
    return {i: (tag, pos) for i, tag, pos in entries}, end


def utf8(data, entries, i):
    tag, pos = entries[i]
    assert tag == 1
    n = struct.unpack_from('>H', data, pos + 1)[0]
    return data[pos + 3:pos + 3 + n].decode()


def stand_ins(data, entries, owner, opcodes):
    """Methodref index -> the opcode it stands for: the methods of class
    `owner` that `opcodes` names by (name, descriptor)."""
    found = {}
    for i, (tag, pos) in entries.items():
        if tag != 10:
            continue
        cls, nat = struct.unpack_from('>HH', data, pos + 1)
        if utf8(data, entries, struct.unpack_from('>H', data, entries[cls][1] + 1)[0]) != owner:
            continue
        name, desc = struct.unpack_from('>HH', data, entries[nat][1] + 1)
        op = opcodes.get((utf8(data, entries, name), utf8(data, entries, desc)))
        if op is not None:
            found[i] = op
    return found


def rewrite_code(code, refs):
    pc, n = 0, 0
    while pc < len(code):
        op = code[pc]
        if op == 0xAA:          # tableswitch
            p = (pc + 4) & ~3
            lo, hi = struct.unpack_from('>ii', code, p + 4)
            length = p - pc + 12 + 4 * (hi - lo + 1)
        elif op == 0xAB:        # lookupswitch
            p = (pc + 4) & ~3
            length = p - pc + 8 + 8 * struct.unpack_from('>i', code, p + 4)[0]
        elif op == 0xC4:        # wide
            length = 6 if code[pc + 1] == 0x84 else 4
        else:
            length = LENGTH[op]
        if op == INVOKESTATIC:
            ref = struct.unpack_from('>H', code, pc + 1)[0]
            if ref in refs:
                code[pc:pc + 3] = bytes([refs[ref], 0, 0])
                n += 1
        pc += length
    return n


def rewrite(path, owner='Cmp3', opcodes=None):
    """Rewrites the calls of `owner`'s stand-ins (`opcodes`, the compares by
    default) in the class file at `path`; the count rewritten."""
    data = bytearray(open(path, 'rb').read())
    entries, pos = parse_pool(data)
    refs = stand_ins(data, entries, owner, OPCODES if opcodes is None else opcodes)
    pos += 6
    pos += 2 + 2 * struct.unpack_from('>H', data, pos)[0]      # interfaces

    def attributes(p, visit):
        """Walks the attribute table at p (visit: each Code body); the
        offset after it."""
        count = struct.unpack_from('>H', data, p)[0]
        p += 2
        for _ in range(count):
            name, length = struct.unpack_from('>HI', data, p)
            if utf8(data, entries, name) == 'Code':
                visit(p + 6)
            p += 6 + length
        return p

    total = 0

    def visit(p):
        nonlocal total
        code_len = struct.unpack_from('>I', data, p + 4)[0]
        code = data[p + 8:p + 8 + code_len]
        total += rewrite_code(code, refs)
        data[p + 8:p + 8 + code_len] = code

    for _ in range(2):                                          # fields, then methods
        count = struct.unpack_from('>H', data, pos)[0]
        pos += 2
        for _ in range(count):
            pos = attributes(pos + 6, visit)
    open(path, 'wb').write(data)
    return total


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for path in sys.argv[1:]:
        if rewrite(path) == 0:
            print('%s: no call of Cmp3 rewritten' % path, file=sys.stderr)
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
