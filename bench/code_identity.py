#!/usr/bin/env python3
# Compares two code dumps of bench/code_identity.sh method by method:
#
#   bench/code_identity.py <outdir A> <outdir B> [Name,Name...]
#
# Methods are matched by class, name and signature in compile order.  The
# code must be byte-identical, except for 4-byte words that, read as an
# absolute address or as a rel32 target relative to the next instruction,
# differ by a whole number of pages (a compiler library of another size
# moves the code area) or name the same symbol of the compiler library at
# the same offset in both runs (its run-time routines and data move with
# its layout: the dump's maps file gives where it was loaded, the library
# named in the dump directory's lib file its symbols).  The names given
# last are left out (programs whose threads race the compiles: check those
# by hand).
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
import sys, os, struct, subprocess, bisect, re
a, b = sys.argv[1], sys.argv[2]
skip = set(sys.argv[3].split(',')) if len(sys.argv) > 3 else set()
def le(bs, i): return struct.unpack_from('<I', bs, i)[0]
def page_move(d):
    d &= 0xffffffff
    if d >= 0x80000000: d = 0x100000000 - d
    return d % 0x1000 == 0 and d < 0x4000000
def symbols(out):
    # The library's symbols by address, with the suffixes of local clones
    # and link-time privatized names taken off.
    try: lib = open(out + '/lib').read().strip()
    except OSError: return None
    text = subprocess.run(['nm', '-n', '--defined-only', lib], capture_output=True, text=True).stdout
    addrs, names = [], []
    for l in text.splitlines():
        p = l.split()
        if len(p) < 3: continue
        addrs.append(int(p[0], 16))
        names.append(re.sub(r'\.(lto_priv|constprop|isra|part|cold|localalias)(\.\d+)?', '', p[2]))
    return (lib, addrs, names)
SA, SB = symbols(a), symbols(b)
def load_base(d, S):
    # Where the run mapped the library (its mapping at file offset 0).
    if S is None: return None
    try:
        for l in open(d + '/maps'):
            f = l.split()
            if len(f) >= 6 and int(f[2], 16) == 0 and os.path.realpath(f[5]) == os.path.realpath(S[0]):
                return int(f[0].split('-')[0], 16)
    except OSError: pass
    return None
def symbol_at(S, base, x):
    off = (x - base) & 0xffffffff
    if off > 0x4000000: return None
    i = bisect.bisect_right(S[1], off) - 1
    return (S[2][i], off - S[1][i]) if i >= 0 else None
def same_symbol(x, y, ba, bb):
    if ba is None or bb is None: return False
    sx = symbol_at(SA, ba, x)
    return sx is not None and sx == symbol_at(SB, bb, y)
def moved_only(A, B, pa, pb, ba, bb):
    # Each differing byte must lie in a moved word; a byte may start several
    # candidate words, so the choice is searched (the first that lets the
    # rest of the method verify wins).
    if len(A) != len(B): return False
    n = len(A); seen = set()
    def moved(j):
        X, Y = le(A, j), le(B, j)
        if page_move(Y - X) or page_move((Y + pb) - (X + pa)): return True
        return same_symbol(X, Y, ba, bb) or \
            same_symbol((X + pa + j + 4) & 0xffffffff, (Y + pb + j + 4) & 0xffffffff, ba, bb)
    def rest(i):
        while i < n and A[i] == B[i]: i += 1
        if i == n: return True
        if i in seen: return False
        seen.add(i)
        for j in range(max(0, i - 3), min(i, n - 4) + 1):
            if A[j:i] == B[j:i] and moved(j) and rest(j + 4):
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
        ba, bb = load_base(da, SA), load_base(db, SB)
        ia = [l.split() for l in open(da + '/index').read().splitlines()] if os.path.exists(da + '/index') else []
        ib = [l.split() for l in open(db + '/index').read().splitlines()] if os.path.exists(db + '/index') else []
        if [x[3:] for x in ia] != [x[3:] for x in ib]:
            real.append((s, p, 'methods compiled differ')); continue
        if open(da + '/stdout', 'rb').read() != open(db + '/stdout', 'rb').read(): real.append((s, p, 'stdout'))
        for x, y in zip(ia, ib):
            A = open(f'{da}/{x[0]}.bin', 'rb').read(); B = open(f'{db}/{y[0]}.bin', 'rb').read(); tot += 1
            if A == B: same += 1
            elif moved_only(A, B, int(x[1], 16), int(y[1], 16), ba, bb): moved += 1
            else: real.append((s, p, ' '.join(x[3:]), 'code differs'))
print(f'{tot} methods compared: {same} byte-identical, {moved} identical up to moved code and library symbols, {len(real)} differences')
for r in real[:int(os.environ.get("CODE_IDENTITY_SHOW", "40"))]: print(' ', r)
