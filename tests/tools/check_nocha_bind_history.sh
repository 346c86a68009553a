#!/bin/sh
# Runs a Java program at the default threshold without class-hierarchy
# analysis (NCHA) and the compile history on standard error; passes when its
# output is the expected one and each CALLER:CALLEE pair was bound without
# its body behind a compare of the receiver's method ("Bound [...][CALLEE]
# ... in [CLASS][CALLER] ... by a method compare").
# Usage: check_nocha_bind_history.sh JVM CLASSDIR EXPECTED CLASS CALLER:CALLEE...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" ORVA_COMPILEOPT=NCHA "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:}
    if ! grep -q "^Bound \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] .* by a method compare$" "$err"; then
        echo "FAIL: $callee not bound behind a compare in $class.$caller"; fail=1
    fi
done
exit $fail
