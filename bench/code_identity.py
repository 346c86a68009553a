#!/usr/bin/env python3
# Compares two code dumps of bench/code_identity.sh method by method:
#
#   bench/code_identity.py <outdir A> <outdir B> <libjit A> <libjit B> [Name,Name...]
#
# The code must be byte-identical, except for 4-byte words that name the
# same symbol and offset of the two compiler libraries (an absolute address,
# or a rel32 call or jump relative to the next instruction): a change to the
# compiler moves its run-time routines.  The library's load address of a run
# is found from the moved words.  The names given last are left out (programs
# whose threads race the compiles: check those by hand).
import sys, os, subprocess, bisect, collections, struct
a, b, la, lb = sys.argv[1:5]
def syms(lib):
    s = []
    for l in subprocess.run(['nm', '--defined-only', lib], capture_output=True, text=True).stdout.splitlines():
        p = l.split(' ', 2)
        if len(p) == 3 and p[1] in 'tTdDbBrRwW': s.append((int(p[0], 16), p[2]))
    s.sort(); return s, [x[0] for x in s]
SA, SB = syms(la), syms(lb)
byname_a = {n: o for o, n in SA[0]}; byname_b = {n: o for o, n in SB[0]}
delta = collections.defaultdict(list)   # shift -> symbols with that shift
for n, o in byname_a.items():
    if n in byname_b: delta[byname_b[n] - o].append(o)
def sym(S, off):
    i = bisect.bisect_right(S[1], off) - 1
    return (S[0][i][1], off - S[0][i][0]) if i >= 0 else None
def le(bs, i): return struct.unpack_from('<I', bs, i)[0]
progs = sorted(set(os.listdir(a + '/def')) & set(os.listdir(b + '/def')))
skip = set(sys.argv[5].split(',')) if len(sys.argv) > 5 else set()
progs = [p for p in progs if os.path.exists(f'{b}/NALL/{p}/rc') and os.path.exists(f'{a}/NALL/{p}/rc')]
tot = same = reloc = 0; real = []
for s in ('def', 'NALL'):
    for p in progs:
        if p in skip: continue
        da, db = f'{a}/{s}/{p}', f'{b}/{s}/{p}'
        ia = open(da + '/index').read().splitlines() if os.path.exists(da + '/index') else []
        ib = open(db + '/index').read().splitlines() if os.path.exists(db + '/index') else []
        if [l.split(' ', 1)[1] for l in ia] != [l.split(' ', 1)[1] for l in ib]:
            real.append((s, p, 'methods compiled differ')); continue
        if open(da + '/stdout', 'rb').read() != open(db + '/stdout', 'rb').read(): real.append((s, p, 'stdout'))
        pend = []
        for line in ia:
            n, addr = line.split()[:2]
            A = open(f'{da}/{n}.bin', 'rb').read(); B = open(f'{db}/{n}.bin', 'rb').read(); tot += 1
            if A == B: same += 1; continue
            pend.append((line, int(addr, 16), A, B))
        if not pend: continue
        # the library base of this run: page-aligned values consistent with the moved words
        cands = None
        for line, addr, A, B in pend:
            for i in range(len(A) - 3):
                if A[i] != B[i]:
                    st = max(0, i - 3)
                    for j in range(st, i + 1):
                        if j + 4 > len(A): break
                        for rel in (0, 1):
                            X = (le(A, j) + (addr + j + 4 if rel else 0)) & 0xffffffff
                            Y = (le(B, j) + (addr + j + 4 if rel else 0)) & 0xffffffff
                            d = Y - X
                            if d in delta:
                                c = {(X - o) for o in delta[d] if ((X - o) & 0xfff) == 0}
                                cands = (c if cands is None else (cands & c if cands & c else cands)) if c else cands
                    break
        def verify(base, A, B, addr):
            if len(A) != len(B): return False
            i = 0
            while i < len(A):
                if A[i] == B[i]: i += 1; continue
                hit = False
                for j in range(max(0, i - 3), i + 1):
                    if j + 4 > len(A): break
                    for rel in (0, 1):
                        X = (le(A, j) + (addr + j + 4 if rel else 0)) & 0xffffffff
                        Y = (le(B, j) + (addr + j + 4 if rel else 0)) & 0xffffffff
                        sx, sy = sym(SA, X - base), sym(SB, Y - base)
                        if X != Y and sx and sx == sy and all(A[k] == B[k] for k in range(j, i)):
                            hit = True; break
                    if hit: i = j + 4; break
                if not hit: return False
            return True
        good = None
        for base in sorted(cands or []):
            if all(verify(base, A, B, addr) for line, addr, A, B in pend): good = base; break
        for line, addr, A, B in pend:
            if good is not None: reloc += 1
            else: real.append((s, p, line, 'code differs'))
print(f'{tot} methods compared: {same} byte-identical, {reloc} identical up to moved library addresses, {len(real)} differences')
for r in real[:20]: print(' ', r)
