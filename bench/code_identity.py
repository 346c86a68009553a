#!/usr/bin/env python3
# Compares two code dumps of bench/code_identity.sh method by method:
#
#   bench/code_identity.py <outdir A> <outdir B> [Name,Name...]
#
# Methods are matched by class, name and signature in compile order.  The
# code must be byte-identical, except for 4-byte words that, read as an
# absolute address or as a rel32 target relative to the next instruction,
# differ by a whole number of pages: a compiler library of another size
# loads its run-time routines elsewhere and moves the code area.  The names
# given last are left out (programs whose threads race the compiles: check
# those by hand).
#
# Two limits of the comparison:
# - Run both dumps from paths of the same lengths (library, dump directory,
#   build): the VM keeps the paths in its heap, and heap addresses written
#   into the code move with them by amounts that are not whole pages.
# - With the loop optimizer on, code depends on where the compiler's work
#   pool puts its records: the loop optimizer orders the terms and arguments
#   of its interned values by record address.  A change that allocates more
#   or less work memory then changes such code without changing a decision
#   rule; compare with the loop optimizer off (code_identity.sh's
#   CODE_IDENTITY_OPTS) to check such a change.
import sys, os, struct
a, b = sys.argv[1], sys.argv[2]
skip = set(sys.argv[3].split(',')) if len(sys.argv) > 3 else set()
def le(bs, i): return struct.unpack_from('<I', bs, i)[0]
def page_move(d):
    d &= 0xffffffff
    if d >= 0x80000000: d = 0x100000000 - d
    return d % 0x1000 == 0 and d < 0x4000000
def moved_only(A, B, pa, pb):
    # Each differing byte must lie in a moved word; a byte may start several
    # candidate words, so the choice is searched (the first that lets the
    # rest of the method verify wins).
    if len(A) != len(B): return False
    n = len(A); seen = set()
    def rest(i):
        while i < n and A[i] == B[i]: i += 1
        if i == n: return True
        if i in seen: return False
        seen.add(i)
        for j in range(max(0, i - 3), min(i, n - 4) + 1):
            X, Y = le(A, j), le(B, j)
            if A[j:i] == B[j:i] and (page_move(Y - X) or page_move((Y + pb) - (X + pa))) and rest(j + 4):
                return True
        return False
    return rest(0)
sys.setrecursionlimit(100000)
tot = same = moved = 0; real = []
for s in ('def', 'NALL'):
    progs = sorted(set(os.listdir(f'{a}/{s}')) & set(os.listdir(f'{b}/{s}'))) if os.path.isdir(f'{a}/{s}') else []
    for p in progs:
        if p in skip: continue
        da, db = f'{a}/{s}/{p}', f'{b}/{s}/{p}'
        ia = [l.split() for l in open(da + '/index').read().splitlines()] if os.path.exists(da + '/index') else []
        ib = [l.split() for l in open(db + '/index').read().splitlines()] if os.path.exists(db + '/index') else []
        if [x[3:] for x in ia] != [x[3:] for x in ib]:
            real.append((s, p, 'methods compiled differ')); continue
        if open(da + '/stdout', 'rb').read() != open(db + '/stdout', 'rb').read(): real.append((s, p, 'stdout'))
        for x, y in zip(ia, ib):
            A = open(f'{da}/{x[0]}.bin', 'rb').read(); B = open(f'{db}/{y[0]}.bin', 'rb').read(); tot += 1
            if A == B: same += 1
            elif moved_only(A, B, int(x[1], 16), int(y[1], 16)): moved += 1
            else: real.append((s, p, ' '.join(x[3:]), 'code differs'))
print(f'{tot} methods compared: {same} byte-identical, {moved} identical up to moved code and library addresses, {len(real)} differences')
for r in real[:40]: print(' ', r)
