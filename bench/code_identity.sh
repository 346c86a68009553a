#!/bin/bash
# Dumps the code of every method compiled at threshold 0 over the Java corpus,
# with default options and with NALL, for one compiler library, so that two
# libraries can be compared with code_identity.py:
#
#   bench/code_identity.sh <builddir> <libjit.so> <outdir> [jobs] [names file]
#   bench/code_identity.py <outdir A> <outdir B> [Name,Name...]
#
# CODE_IDENTITY_OPTS (compile options joined with ':') is added to the
# default set, e.g. NLOPT2:NLOOPVERSIONING to compare with the loop optimizer
# off (see code_identity.py for why).
#
# Keep a copy of the library before a change (build/bin/libjit.so is
# rewritten by the build): the comparison reads its symbols.  Programs whose threads or collector race the
# compiles compile a different set of methods from run to run even with one
# library; the comparison names them so that they can be checked by hand.
set -u
if [ $# -lt 3 ]; then
    echo "usage: $0 <builddir> <libjit.so> <outdir> [jobs] [names file]" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
lib=$(realpath "$2"); out=$3; jobs=${4:-4}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/../tests/java
mkdir -p "$out"
echo "$lib" > "$out/lib"    # whose symbols name the library routines the code calls
agent=$out/libcodedump.so
gcc -m32 -O2 -shared -fPIC -I "$here/../src/include" -o "$agent" "$here/codedump.c" || exit 1
names=${5:-}
if [ -z "$names" ]; then
    names=$out/names
    for f in "$corpus"/*.expected; do basename "$f" .expected; done > "$names"
fi
one() {   # <Name>
    p=$1
    opts=""; [ -f "$corpus/$p.opts" ] && opts=$(cat "$corpus/$p.opts")
    args=""; [ -f "$corpus/$p.args" ] && args=$(cat "$corpus/$p.args")
    for set in def NALL; do
        d=$out/$set/$p; rm -rf "$d"; mkdir -p "$d"
        co=${CODE_IDENTITY_OPTS:-}; [ $set = NALL ] && co=NALL
        # shellcheck disable=SC2086
        ORVA_COMPILEOPT=$co ZEK_MIXED_MODE_THRESHOLD=0 LD_LIBRARY_PATH=$out timeout 600 \
            /usr/bin/qemu-i386 "$build/bin/jvm-ia32" -Djava.compiler="$lib" -Xruncodedump:"$d" $opts \
            -cp "$build/tests/java/classes" "$p" $args </dev/null >"$d/stdout" 2>&1
        echo $? > "$d/rc"
    done
}
export -f one
export out corpus build lib CODE_IDENTITY_OPTS
xargs -P "$jobs" -I{} bash -c 'one {}' < "$names"
