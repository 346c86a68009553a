#!/bin/sh
# Runs a Java program with the default compile options, at the default
# mixed-mode threshold (methods interpreted first, loops continuing in
# transfer compiles) and at threshold 0, with the compile history on
# standard error; passes when its output is the expected one both times and
# each CALLER:NAME pair was replaced by the compiler's own code
# ("Intrinsic [java/lang/Math][NAME] ... in [CLASS][CALLER] ...") at the
# default threshold, and each NAME in some method of CLASS at threshold 0
# (where small callers may only ever run inlined).
# Usage: check_intrinsic_history.sh JVM CLASSDIR EXPECTED CLASS CALLER:NAME...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
for envwords in "" ZEK_MIXED_MODE_THRESHOLD=0; do
    history_run "$err" "$envwords" "$class"
    for pair in "$@"; do
        caller=${pair%%:*} name=${pair#*:}
        [ -n "$envwords" ] && caller='[^]]*'
        if ! grep -q "^Intrinsic \[java/lang/Math\]\[$name\] .* in \[$class\]\[$caller\] " "$err"; then
            echo "FAIL: Math.$name not replaced in $class.${pair%%:*}${envwords:+ ($envwords)}"; fail=1
        fi
    done
done
exit $fail
