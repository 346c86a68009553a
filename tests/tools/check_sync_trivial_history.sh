#!/bin/sh
# Runs a Java program at the default threshold with the compile history on
# standard error; passes when its output is the expected one and each
# CALLER:CALLEE call of a synchronized trivial method was replaced by the
# callee's body inside a monitor region ("Expanded synchronized trivial
# [...][CALLEE] ... in [CLASS][CALLER] ...").  Runs it again with
# NSYNCINLINING: the output must not change and every such call stays.
# Usage: check_sync_trivial_history.sh JVM CLASSDIR EXPECTED CLASS CALLER:CALLEE...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:}
    grep -Eq "^Expanded synchronized trivial \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$err" \
        || { echo "FAIL: $callee not expanded in $class.$caller"; fail=1; }
done
[ $fail -eq 0 ] || grep -E "^Expanded synchronized trivial .* in \[$class\]" "$err" | head -30
history_run "$err" ORVA_COMPILEOPT=NSYNCINLINING "$class"
if grep -q "^Expanded synchronized trivial " "$err"; then
    echo "FAIL: synchronized trivial bodies expanded under NSYNCINLINING"; fail=1
fi
exit $fail
