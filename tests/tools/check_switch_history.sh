#!/bin/sh
# Runs a Java program with the default options at threshold 0 and the compile
# history on standard error.  Passes when the output is the expected one and
# the switch of every METHOD of CLASS became a load from a constant table
# ("Switch table in [CLASS][METHOD] ...").
# Usage: check_switch_history.sh JVM CLASSDIR EXPECTED CLASS METHOD...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$class"
for m in "$@"; do
    grep -q "^Switch table in \[$class\]\[$m\] " "$err" || { echo "FAIL: the switch of $class.$m kept its shape"; fail=1; }
done
exit $fail
