#!/bin/sh
# Runs a Java program at the default threshold without class-hierarchy
# analysis (NCHA) and the compile history on standard error; passes when its
# output is the expected one and each CALLER:CALLEE pair was inlined behind a
# compare of the receiver's method ("Guarded [...][CALLEE] ... in
# [CLASS][CALLER] ... by a method compare"), and no call was bound or
# guarded on the class hierarchy.  Runs it again with NCHA and NVINLINING:
# the output must not change and no virtual call may be inlined.
# Usage: check_nocha_history.sh JVM CLASSDIR EXPECTED CLASS CALLER:CALLEE...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" ORVA_COMPILEOPT=NCHA "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:}
    if ! grep -q "^Guarded \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] .* by a method compare$" "$err"; then
        echo "FAIL: $callee not inlined behind a compare in $class.$caller"; fail=1
    fi
done
if grep -E "^(Guarded|Bound) " "$err" | grep -v " by a method compare$"; then
    echo "FAIL: a class-hierarchy guard without class-hierarchy analysis"; fail=1
fi
history_run "$err" ORVA_COMPILEOPT=NCHA:NVINLINING "$class"
if grep -E "^(Guarded|Guessed|Bound) " "$err"; then
    echo "FAIL: a virtual call inlined under NVINLINING"; fail=1
fi
exit $fail
