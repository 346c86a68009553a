#!/bin/sh
# Runs a Java program at the default mixed-mode threshold with the compile
# history on standard error; passes when its output is the expected one and
# each CALLER:CALLEE virtual call was bound to its single target behind a
# class-hierarchy guard ("Bound [...][CALLEE] ... in [CLASS][CALLER] ...")
# and the trivial callee's body took the call's place ("Expanded trivial
# [...][CALLEE] ... bound in [CLASS][CALLER] ...").  Runs it again with
# NTRIVINLINING: the output must not change and nothing is expanded.
# Usage: check_bound_history.sh JVM CLASSDIR EXPECTED CLASS CALLER:CALLEE...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:}
    grep -Eq "^Bound \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$err" \
        || { echo "FAIL: $callee not bound in $class.$caller"; fail=1; }
    grep -Eq "^Expanded trivial \[[^]]*\]\[$callee\] .* bound in \[$class\]\[$caller\] " "$err" \
        || { echo "FAIL: $callee not expanded in $class.$caller"; fail=1; }
done
[ $fail -eq 0 ] || grep -E "^(Bound|Expanded trivial) .* in \[$class\]" "$err" | head -30
history_run "$err" ORVA_COMPILEOPT=NTRIVINLINING "$class"
if grep -q "^Expanded trivial .* in \[$class\]" "$err"; then
    echo "FAIL: trivial bodies expanded under NTRIVINLINING"; fail=1
fi
exit $fail
