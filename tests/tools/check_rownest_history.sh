#!/bin/sh
# Runs a Java program with the default options (every method compiled at its
# first call) and the compile history on standard error.  Passes when the
# output is the expected one and, for every method named, a loop nest was
# split so that its innermost loop is optimized on its own ("Loop N of
# [METHOD] split: innermost level optimized on its own") and that same loop N
# was then replaced by a fast and a fallback version behind versioning tests;
# and, with NLOOPVERSIONING, no nest is split.  With --transfer the runs keep
# the default compile threshold, so that long loops of an interpreted
# activation continue in compiled code, and each named method must also
# have been compiled for such a transfer (" MMI2JIT").
# Usage: check_rownest_history.sh JVM CLASSDIR EXPECTED MAIN [--transfer] METHOD...
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
threshold=ZEK_MIXED_MODE_THRESHOLD=0 transfer=0
if [ "${1:-}" = "--transfer" ]; then threshold= transfer=1; shift; fi
. "$(dirname "$0")/history_run.sh"
err_off=$(mktemp)
trap 'rm -f "$out" "$err" "$err_off"' EXIT
history_run "$err" "$threshold" "$main"
history_run "$err_off" "$threshold ORVA_COMPILEOPT=NLOOPVERSIONING" "$main"
for m in "$@"; do
    loops=$(sed -n "s/^Loop \([0-9]*\) of \[$m\] split: innermost level optimized on its own\$/\1/p" "$err" | sort -u)
    [ -n "$loops" ] || { echo "FAIL: no nest of $m split"; fail=1; continue; }
    for n in $loops; do
        grep -q "^Loop $n of \[$m\] replaced: 2 versions behind tests\$" "$err" \
            || { echo "FAIL: the inner loop $n of $m is not behind versioning tests"; fail=1; }
    done
    grep -q "^Loop [0-9]* of \[$m\] split:" "$err_off" && { echo "FAIL: a nest of $m split under NLOOPVERSIONING"; fail=1; }
    if [ $transfer -eq 1 ] && ! grep -q "^Compiling [0-9a-f]* \[$main\]\[$m\] .* MMI2JIT\$" "$err"; then
        echo "FAIL: no transfer compile of $m"; fail=1
    fi
done
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
