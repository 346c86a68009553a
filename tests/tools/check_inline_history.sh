#!/bin/sh
# Runs a Java program at the default mixed-mode threshold (its methods run
# in the interpreter before they are compiled, loops continue in transfer
# compiles) with the compile history on standard error; passes when its
# output is the expected one and each CALLER:CALLEE pair was expanded
# ("Inlined", "Guarded" or "Guessed [...][CALLEE] ... in [CLASS][CALLER] ...").  Runs it again with
# OPTION (a compile option that withdraws those expansions): the output
# must not change and no named callee may be inlined.
# Usage: check_inline_history.sh JVM CLASSDIR EXPECTED CLASS OPTION CALLER:CALLEE...
jvm=$1 classes=$2 expected=$3 class=$4 option=$5
shift 5
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:}
    if ! grep -Eq "^(Inlined|Guarded|Guessed) \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$err"; then
        echo "FAIL: $callee not inlined in $class.$caller"; fail=1
    fi
done
[ $fail -eq 0 ] || grep -E "^(Inlined|Guarded|Guessed) .* in \[$class\]" "$err" | head -30
history_run "$err" ORVA_COMPILEOPT=$option "$class"
for pair in "$@"; do
    caller=${pair%%:*} callee=${pair#*:}
    if grep -Eq "^(Inlined|Guarded|Guessed) \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$err"; then
        echo "FAIL: $callee inlined in $class.$caller under $option"; fail=1
    fi
done
exit $fail
