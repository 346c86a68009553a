#!/bin/sh
# Runs a Java program with the default options (the loop optimizer on, every
# method compiled at its first call) and the compile history on standard
# error.  Passes when the output is the expected one; the loop of every
# method named before `--` was replaced by a fast and a fallback version
# behind versioning tests ("Loop N of [METHOD] replaced: 2 versions behind
# tests"); and the loop of every method named after `--` was replaced by
# one version only (its checks could not be proven before the loop).
# Usage: check_loop_history.sh JVM CLASSDIR EXPECTED MAIN METHOD... [-- METHOD...]
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$main"
replaced() { grep -q "^Loop [0-9]* of \[$1\] replaced: $2\$" "$err"; }
want=1
for m in "$@"; do
    if [ "$m" = "--" ]; then want=0; continue; fi
    if [ $want -eq 1 ]; then
        replaced "$m" "2 versions behind tests" || { echo "FAIL: no loop of $m behind versioning tests"; fail=1; }
    else
        replaced "$m" "1 version" || { echo "FAIL: no loop of $m replaced by one version"; fail=1; }
        replaced "$m" "2 versions behind tests" && { echo "FAIL: a loop of $m behind versioning tests"; fail=1; }
    fi
done
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
