#!/bin/sh
# Runs a Java program with the default options (every method compiled at its
# first call) and the compile history on standard error.  Passes when the
# output is the expected one and, for every method named, a loop nest was
# split so that its innermost loop is optimized on its own ("Loop N of
# [METHOD] split: innermost level optimized on its own") and that same loop N
# was then replaced by a fast and a fallback version behind versioning tests;
# and, with NLOOPVERSIONING, no nest is split.
# Usage: check_rownest_history.sh JVM CLASSDIR EXPECTED MAIN METHOD...
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
threshold=ZEK_MIXED_MODE_THRESHOLD=0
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
done
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
