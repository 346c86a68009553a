#!/bin/bash
# Compile cost as a count of emulated instructions: runs one program of the
# Java corpus at threshold 0 under qemu-i386 with its execution log limited
# to the compiler library and the C library, and weighs each logged
# translation block by its instruction count (up to the block's first
# branch or repeated string instruction, or the end of its page).  Unlike
# the CPU times of compile_time.sh the count does not move with the
# machine's load, so two
# libraries can be compared on one program to a fraction of a percent:
#
#   bench/compile_icount.sh <builddir> <libjit.so> <Name> [top]
#
# Prints the instructions executed in each library and, with `top` > 0, the
# functions of the compiler library with the most.  The C library's share is
# mostly memset and memcpy.  The log is large (gigabytes for a few hundred
# compiles): it is written under $TMPDIR and counted as it is written.
set -u
if [ $# -lt 3 ]; then
    echo "usage: $0 <builddir> <libjit.so> <Name> [top]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
lib=$(realpath "$2"); name=$3; top=${4:-0}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/../tests/java
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An agent that prints where the libraries were mapped when the VM loads
# the compiler.
cat > "$work/maps.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
void *dlopen(const char *f, int m)
{
    static void *(*real)(const char *, int);
    if (!real)
        real = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    void *h = real(f, m);
    FILE *fp = fopen("/proc/self/maps", "r");
    char line[512];
    while (fp && fgets(line, sizeof line, fp))
        fprintf(stderr, "map %s", line);
    if (fp)
        fclose(fp);
    return h;
}
C
gcc -m32 -O2 -shared -fPIC -o "$work/libmaps.so" "$work/maps.c" -ldl || exit 1
opts=""; [ -f "$corpus/$name.opts" ] && opts=$(cat "$corpus/$name.opts")
args=""; [ -f "$corpus/$name.args" ] && args=$(cat "$corpus/$name.args")
run() {   # extra qemu words
    # shellcheck disable=SC2086
    ZEK_MIXED_MODE_THRESHOLD=0 /usr/bin/qemu-i386 -E LD_PRELOAD="$work/libmaps.so" "$@" "$build/bin/jvm-ia32" \
        -Djava.compiler="$lib" $opts -cp "$build/tests/java/classes" "$name" $args </dev/null
}
run 2>"$work/maps" >/dev/null
jit=$(grep "^map .* $lib\$" "$work/maps" | head -1 | awk '{print $2}' | cut -d- -f1)
libc_line=$(grep '^map .*/libc\.so' "$work/maps" | head -1)
libc=$(echo "$libc_line" | awk '{print $2}' | cut -d- -f1)
libc_path=$(echo "$libc_line" | awk '{print $NF}')
[ -n "$jit" ] && [ -n "$libc" ] || { echo "libraries not found in the map" >&2; exit 1; }
size() { echo $(( $(stat -c %s "$1") + 0xfff & ~0xfff )); }
mkfifo "$work/log"
awk -F/ '{c[$2]++} END {for (k in c) print k, c[k]}' "$work/log" > "$work/pcs" &
run -d nochain,exec -dfilter "0x$jit+$(size "$lib"),0x$libc+$(size "$libc_path")" -D "$work/log" >/dev/null 2>&1
wait
objdump -d --no-show-raw-insn "$lib" > "$work/jit.dis"
objdump -d --no-show-raw-insn "$libc_path" > "$work/libc.dis"
python3 - "$work" "$jit" "$libc" "$top" <<'PY'
import bisect, collections, re, subprocess, sys
work, jit, libc, top = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3], 16), int(sys.argv[4])
def load(path):
    insns, funcs = [], []
    for l in open(path):
        m = re.match(r'^([0-9a-f]+) <(.*)>:', l)
        if m:
            funcs.append((int(m.group(1), 16), m.group(2)))
            continue
        m = re.match(r'^\s+([0-9a-f]+):\s+(\S+)', l)
        if m:
            insns.append((int(m.group(1), 16), m.group(2)))
    return insns, [a for a, _ in insns], funcs, [a for a, _ in funcs]
J, C = load(work + '/jit.dis'), load(work + '/libc.dis')
count = {'jit': 0, 'libc': 0}
per_function = collections.Counter()
for l in open(work + '/pcs'):
    f = l.split()
    if len(f) != 2:
        continue
    pc, n = int(f[0], 16), int(f[1])
    lib, base, key = (C, libc, 'libc') if pc >= libc else (J, jit, 'jit')
    if pc < base:
        continue
    insns, addrs, funcs, starts = lib
    i = bisect.bisect_left(addrs, pc - base)
    k = 0
    while i < len(insns) and k < 512:
        k += 1
        op = insns[i][1]
        if op.startswith(('j', 'call', 'ret', 'loop')):
            break
        if op.startswith('rep'):
            # qemu ends a block at a repeated string instruction and logs
            # one block per repetition: weigh the instruction once, not
            # the instructions after it as well.
            break
        i += 1
        # qemu ends a block before an instruction that starts on the next
        # page: the rest is logged as a block of its own.
        if i < len(insns) and (insns[i][0] >> 12) != ((pc - base) >> 12):
            break
    count[key] += n * k
    if key == 'jit':
        j = bisect.bisect_right(starts, pc - base) - 1
        per_function[funcs[j][1] if j >= 0 else '?'] += n * k
total = count['jit'] + count['libc']
print(f"instructions: compiler library {count['jit']}, C library {count['libc']}, total {total}")
if top > 0:
    rows = per_function.most_common(top)
    names = subprocess.run(['c++filt'], input='\n'.join(n for n, _ in rows), capture_output=True,
                           text=True).stdout.split('\n')
    for (_, w), d in zip(rows, names):
        print(f"{100.0 * w / total:6.2f}%  {d[:120]}")
PY
