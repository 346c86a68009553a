#!/bin/sh
# Runs a Java program at the default threshold and at threshold 0 with the
# compile history on standard error; passes when both outputs are the
# expected one and, in one of the runs, each STYLE:CALLER:CALLEE call was
# inlined behind a class-hierarchy guard with its arguments evaluated in
# each path of the guard (STYLE Duplicated) or once before it (STYLE
# Shared): "STYLE arguments of [...][CALLEE] ... in [CLASS][CALLER] ...".
# Usage: check_guard_args_history.sh JVM CLASSDIR EXPECTED CLASS STYLE:CALLER:CALLEE...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
both=$(mktemp)
trap 'rm -f "$out" "$err" "$both"' EXIT
history_run "$err" "" "$class"
cat "$err" >"$both"
history_run "$err" ZEK_MIXED_MODE_THRESHOLD=0 "$class"
cat "$err" >>"$both"
for spec in "$@"; do
    style=${spec%%:*} rest=${spec#*:}
    caller=${rest%%:*} callee=${rest#*:}
    grep -Eq "^$style arguments of \[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] " "$both" \
        || { echo "FAIL: $callee not guarded with $style arguments in $class.$caller"; fail=1; }
done
[ $fail -eq 0 ] || grep -E "^(Guarded|Duplicated|Shared) .* in \[$class\]" "$both" | head -30
exit $fail
