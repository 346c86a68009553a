#!/bin/sh
# Runs a Java program at threshold 0 with the default options and the
# compile history on standard error; passes when its output is the expected
# one and, in CLASS.METHOD, CALLEE was inlined at least twice and every
# FORM was emitted (the "Forms [CLASS][METHOD]" line counts it).  For a
# fault that needs two inlined copies of one method meeting a particular
# instruction form: a green run that never builds that shape proves nothing.
# Usage: check_inline_forms_history.sh JVM CLASSDIR EXPECTED CLASS METHOD CALLEE FORM...
jvm=$1 classes=$2 expected=$3 class=$4 method=$5 callee=$6
shift 6
. "$(dirname "$0")/history_run.sh"
history_run "$err" ZEK_MIXED_MODE_THRESHOLD=0 "$class"
copies=$(grep -Ec "^Inlined \[$class\]\[$callee\] .* in \[$class\]\[$method\] " "$err")
if [ "$copies" -lt 2 ]; then
    echo "FAIL: $callee inlined $copies times in $class.$method (2 wanted)"; fail=1
fi
forms=$(grep -E "^Forms \[$class\]\[$method\] " "$err")
for form in "$@"; do
    if ! echo "$forms" | grep -Eq "[: ]$form=[1-9]"; then
        echo "FAIL: form $form not emitted in $class.$method"; fail=1
    fi
done
[ $fail -eq 0 ] || grep -E "\[$class\]\[$method\]" "$err" | head -20
exit $fail
