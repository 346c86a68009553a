#!/bin/sh
# Runs a Java program twice with the compile history on standard error: with
# the default compile options and with NMETHODVERSIONING.  Passes when both
# outputs are the expected one; every caller named before `--` had a call on
# its own `this` inlined behind a class-hierarchy guard in the default run
# ("Versioned ... on this of [CLASS][caller]", with its "Guarded" line), or
# without a guard in a body specialised for receivers of exactly CLASS
# ("Unguarded ... on this of the specialised [CLASS][caller]"), and
# the guarded inlining without the versioning line under NMETHODVERSIONING;
# and no caller named after `--` had one in either run.
# Usage: check_versioning_history.sh JVM CLASSDIR EXPECTED MAIN CLASS CALLER... [-- CALLER...]
jvm=$1 classes=$2 expected=$3 main=$4 class=$5
shift 5
. "$(dirname "$0")/history_run.sh"
err_off=$(mktemp)
trap 'rm -f "$out" "$err" "$err_off"' EXIT
history_run "$err" "" "$main"
history_run "$err_off" ORVA_COMPILEOPT=NMETHODVERSIONING "$main"
versioned() { grep -Eq "^(Versioned .* on this of|Unguarded .* on this of the specialised) \[$class\]\[$1\] " "$2"; }
guarded() { grep -q "^Guarded .* in \[$class\]\[$1\] " "$2"; }
want=1
for m in "$@"; do
    if [ "$m" = "--" ]; then want=0; continue; fi
    if [ $want -eq 1 ]; then
        versioned "$m" "$err" || { echo "FAIL: no call on this versioned in $class.$m"; fail=1; }
        guarded "$m" "$err_off" || { echo "FAIL: no guarded inlining in $class.$m under NMETHODVERSIONING"; fail=1; }
    else
        versioned "$m" "$err" && { echo "FAIL: a call versioned in $class.$m"; fail=1; }
    fi
    versioned "$m" "$err_off" && { echo "FAIL: a call versioned in $class.$m under NMETHODVERSIONING"; fail=1; }
done
[ $fail -eq 0 ] || { echo "--- history:"; grep -E "^(Guarded|Versioned|Unguarded|Inlined)" "$err" | head -40; }
exit $fail
