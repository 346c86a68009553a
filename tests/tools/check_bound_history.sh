#!/bin/sh
# Runs a Java program at the default mixed-mode threshold with the compile
# history on standard error; passes when its output is the expected one and
# each CALLER:CALLEE virtual call was bound to its single target behind a
# class-hierarchy guard ("Bound [...][CALLEE] ... in [CLASS][CALLER] ...")
# and the trivial callee's body took the call's place ("Expanded trivial
# [...][CALLEE] ... bound in [CLASS][CALLER] ...").  Runs it again with
# NTRIVINLINING: the output must not change and nothing is expanded.  A pair
# written CALLER:CALLEE= names a callee that is not trivial: bound and
# called directly, never expanded.
# Usage: check_bound_history.sh JVM CLASSDIR EXPECTED CLASS CALLER:CALLEE[=]...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:} direct=
    case $callee in *=) callee=${callee%=} direct=1 ;; esac
    grep -Eq "^Bound \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$err" \
        || { echo "FAIL: $callee not bound in $class.$caller"; fail=1; }
    if [ -n "$direct" ]; then
        ! grep -Eq "^Expanded trivial \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$err" \
            || { echo "FAIL: $callee expanded in $class.$caller"; fail=1; }
    else
        grep -Eq "^Expanded trivial \[[^]]*\]\[$callee\] .* bound in \[$class\]\[$caller\] " "$err" \
            || { echo "FAIL: $callee not expanded in $class.$caller"; fail=1; }
    fi
done
[ $fail -eq 0 ] || grep -E "^(Bound|Expanded trivial) .* in \[$class\]" "$err" | head -30
history_run "$err" ORVA_COMPILEOPT=NTRIVINLINING "$class"
if grep -q "^Expanded trivial .* in \[$class\]" "$err"; then
    echo "FAIL: trivial bodies expanded under NTRIVINLINING"; fail=1
fi
exit $fail
