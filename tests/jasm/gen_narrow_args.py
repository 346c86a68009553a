#!/usr/bin/env python3
"""Retypes ints of javac's output as boolean, byte, char or short.

A method named `name$T...` (T one of Z, B, C, S or I, one letter per
parameter) gets those parameter types in its descriptor, and so does every
call site naming it (its NameAndType entry); `name$T..._R` (R one of those
letters) also has its int return type become R.  An int field named
`name$T` becomes a field of type T, at its declaration and at every access.
The bytecode is left as javac wrote it: locals and the operand stack hold
the four narrow types as ints, so the class still verifies, and a caller
may pass any int to such a parameter (1000 to a boolean, 300 to a byte,
70000 to a char), store it into such a field or return it from such a
method.  Nothing but the narrowing instructions (the stores into narrow
arrays and fields, the returns, the casts) may cut such a value down.

  gen_narrow_args.py CLASSFILE...       rewrites each class file in place

Used on NarrowArgs.class, NarrowFields.class and NarrowReturns.class
(tests/jasm/narrow); the machine's OpenJDK loads the rewritten classes and
gives their .expected.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from classfile import pool_entries  # noqa: E402

NARROW = set('ZBCSI')


def parse_pool(data):
    """The pool's entry count, its entries as (index, tag, offset of the
    entry), and the offset after the pool."""
    entries, end = pool_entries(data)
    return struct.unpack_from('>H', data, 8)[0], entries, end


def retyped(name, desc):
    """The new descriptor of member `name` (javac's descriptor `desc`), or
    None when the name asks for none."""
    letters = name.rsplit('$', 1)[1] if '$' in name else ''
    if not letters or set(letters) - NARROW - {'_'} or letters.count('_') > 1:
        return None
    if not desc.startswith('('):
        if desc != 'I' or len(letters) != 1 or letters == '_':
            raise ValueError('%s %s: a field to retype must be one int' % (name, desc))
        return letters
    params, ret = desc[1:].split(')', 1)
    if '_' in letters:
        letters, new_ret = letters.split('_', 1)
        if ret != 'I' or len(new_ret) != 1 or new_ret not in NARROW:
            raise ValueError('%s%s: a return type to retype must be one int' % (name, desc))
        ret = new_ret
    if params != 'I' * len(letters):
        raise ValueError('%s%s: the name must give one letter per int parameter' % (name, desc))
    return '(' + letters + ')' + ret


def patch(data):
    count, entries, pool_end = parse_pool(data)
    utf8 = {}
    for i, tag, pos in entries:
        if tag == 1:
            n = struct.unpack_from('>H', data, pos + 1)[0]
            utf8[i] = data[pos + 3:pos + 3 + n].decode('utf-8')
    out = bytearray(data)
    added = []          # new Utf8 entries, appended after the pool

    def index_of(s):
        for i, v in utf8.items():
            if v == s:
                return i
        i = count + len(added)
        added.append(s)
        utf8[i] = s
        return i

    changed = 0
    for i, tag, pos in entries:
        if tag == 12:   # NameAndType: name, descriptor
            name, desc = struct.unpack_from('>HH', data, pos + 1)
            new = retyped(utf8[name], utf8[desc])
            if new is not None:
                struct.pack_into('>H', out, pos + 3, index_of(new))
                changed += 1
    # Access, this, super, interfaces, then the fields and the methods.
    pos = pool_end + 6
    pos += 2 + 2 * struct.unpack_from('>H', data, pos)[0]
    for _table in ('fields', 'methods'):
        n = struct.unpack_from('>H', data, pos)[0]
        pos += 2
        for _ in range(n):
            name, desc = struct.unpack_from('>HH', data, pos + 2)
            new = retyped(utf8[name], utf8[desc])
            if new is not None:
                struct.pack_into('>H', out, pos + 4, index_of(new))
                changed += 1
            attrs = struct.unpack_from('>H', data, pos + 6)[0]
            pos += 8
            for _ in range(attrs):
                pos += 6 + struct.unpack_from('>I', data, pos + 2)[0]
    tail = b''.join(b'\x01' + struct.pack('>H', len(s.encode('utf-8'))) + s.encode('utf-8') for s in added)
    struct.pack_into('>H', out, 8, count + len(added))
    return bytes(out[:pool_end]) + tail + bytes(out[pool_end:]), changed


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    for path in argv[1:]:
        with open(path, 'rb') as f:
            data, changed = patch(f.read())
        if changed == 0:
            sys.stderr.write('%s: no method to retype\n' % path)
            return 1
        with open(path, 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
