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
wanted() { replaced "$1" "2 versions behind tests" || { echo "FAIL: no loop of $1 behind versioning tests"; fail=1; }; }
unwanted() {
    replaced "$1" "1 version" || { echo "FAIL: no loop of $1 replaced by one version"; fail=1; }
    ! replaced "$1" "2 versions behind tests" || { echo "FAIL: a loop of $1 behind versioning tests"; fail=1; }
}
history_each wanted unwanted "$@"
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
