#!/bin/bash
# Code size: what inlining adds to the compiled code.  Runs programs with the
# compile history on (ORVA_COMPILING) under several option sets and sums the
# code size the history gives for each method that compiled:
#
#   corpus  every program of the Java corpus at threshold 0 (every method
#           compiled on its first call), as compile_time.sh runs them;
#   bench   the kernels of bench/ at their default sizes and the VM's default
#           threshold (only what turns hot compiles).
#
#   bench/code_size.sh <builddir> [corpus|bench] [jobs]
#
# Per option set it prints the bytecode methods compiled, the calls the
# history says were inlined (guarded ones included), their code bytes,
# bytes per method, and the growth over the first set (NINLINING): of the
# whole, and over the methods that compiled under both (an inlined callee
# that is never called on its own does not compile at all, so the whole can
# grow less than the callers do).  Native methods compile into JNI glue,
# the same under every set, and are left out.  For the bench kernels a line
# per kernel follows: its code bytes under each set and their growth.
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 <builddir> [corpus|bench] [jobs]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
what=${2:-corpus}
parallel=${3:-4}
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../tests/tools
jvm=$build/bin/jvm
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# name|environment words; the first set is the base of the growth columns.
# CODE_SIZE_SETS replaces them (lines "name|environment words"), e.g. to
# weigh one optimization: "defaults|ORVA_COMPILEOPT=
# NQCOMMONING|ORVA_COMPILEOPT=NQCOMMONING".
sets=${CODE_SIZE_SETS:-"NINLINING|ORVA_COMPILEOPT=NINLINING
defaults|ORVA_COMPILEOPT="}

case $what in
    corpus)
        corpus=$here/../tests/java
        classes=$build/tests/java/classes
        [ -d "$classes" ] || { echo "no corpus classes in $classes (build first)" >&2; exit 2; }
        for f in "$corpus"/*.expected; do basename "$f" .expected; done > "$out/names"
        threshold="ZEK_MIXED_MODE_THRESHOLD=0"
        ;;
    bench)
        classes=$out/classes
        mkdir -p "$classes"
        # shellcheck disable=SC2046
        javac -nowarn -source 8 -target 8 -Xlint:-options -encoding UTF-8 \
              -bootclasspath "$build/classes" -d "$classes" $(ls "$here"/*.java) ||
            { echo "javac against our class library failed" >&2; exit 1; }
        for f in "$here"/*.java; do basename "$f" .java; done > "$out/names"
        threshold=""
        ;;
    *)
        echo "usage: $0 <builddir> [corpus|bench] [jobs]" >&2
        exit 2
        ;;
esac

run_program() {   # <label> <set env> <Name>: leaves the history in $out/<label>/<Name>
    name=$3
    opts=""; args=""
    if [ "$what" = corpus ]; then
        [ -f "$corpus/$name.opts" ] && opts=$(cat "$corpus/$name.opts")
        [ -f "$corpus/$name.args" ] && args=$(cat "$corpus/$name.args")
    fi
    # shellcheck disable=SC2086
    env $2 $threshold ORVA_COMPILING="$out/$1/$name" timeout 600 "$jvm" $opts -cp "$classes" \
        "$name" $args </dev/null >/dev/null 2>&1
}

echo "$sets" | while IFS='|' read -r label envw; do
    mkdir -p "$out/$label"
    while read -r n; do
        run_program "$label" "$envw" "$n" &
        while [ "$(jobs -r | wc -l)" -ge "$parallel" ]; do sleep 0.2; done
    done < "$out/names"
    wait
done

labels=$(echo "$sets" | cut -d'|' -f1)
# shellcheck disable=SC2086
python3 - "$tools" "$out" "$classes:$build/classes" "$what" $labels <<'EOF'
import os
import re
import sys

sys.path.insert(0, sys.argv[1])
from compiled_methods import NativeOracle  # noqa: E402

out, classpath, what, labels = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
COMPILED = re.compile(r'^[0-9a-f]{8}  ([0-9a-f]{8}) (\[[^\]]*\]\[[^\]]*\] \S+)$')
oracle = NativeOracle(classpath)


inlined = {}


def sizes(label):
    """Maps (program, method) to the code bytes of its last compile."""
    got = {}
    inlined[label] = 0
    d = os.path.join(out, label)
    for name in sorted(os.listdir(d)):
        with open(os.path.join(d, name), encoding='utf-8', errors='replace') as f:
            for line in f:
                if line.startswith(('Inlined ', 'Guarded ')):
                    inlined[label] += 1
                m = COMPILED.match(line.rstrip('\n'))
                if m and not oracle.is_native(m.group(2)):
                    got[(name, m.group(2))] = int(m.group(1), 16)
    return got


runs = {label: sizes(label) for label in labels}
base = runs[labels[0]]
print('%-10s %8s %8s %11s %10s %9s %13s' % ('options', 'methods', 'inlined', 'code bytes', 'bytes/mth',
                                             'growth', 'growth common'))
for label in labels:
    got = runs[label]
    total = sum(got.values())
    common = [k for k in got if k in base]
    grown = sum(got[k] for k in common)
    was = sum(base[k] for k in common)
    print('%-10s %8d %8d %11d %10.0f %9s %13s' % (
        label, len(got), inlined[label], total, total / len(got) if got else 0,
        'x%.3f' % (total / sum(base.values())) if base else '-',
        'x%.3f' % (grown / was) if was else '-'))

if what == 'bench':
    print()
    print('%-14s' % 'kernel' + ''.join('%12s' % l for l in labels) + '%9s' % 'growth')
    programs = sorted({p for got in runs.values() for p, _ in got})
    for p in programs:
        per = [sum(v for (q, _), v in runs[l].items() if q == p) for l in labels]
        print('%-14s' % p + ''.join('%12d' % v for v in per) +
              '%9s' % ('x%.2f' % (per[-1] / per[0]) if per[0] else '-'))
EOF
