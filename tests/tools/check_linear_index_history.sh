#!/bin/sh
# Runs a Java program with the default options (every method compiled at its
# first call) and the compile history on standard error.  Passes when the
# output is the expected one, every method named before `--` has a loop
# that counts by its linear index ("Loop block N of [METHOD]: linear index
# counts (D derived)", with D the number given as METHOD:D), and no method
# named after `--` has one.
# Usage: check_linear_index_history.sh JVM CLASSDIR EXPECTED MAIN METHOD:D... [-- METHOD...]
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$main"
counts() {
    name=${1%%:*} derived=${1#*:}
    [ "$derived" = "$1" ] && derived='[0-9]*'
    grep -q "^Loop block [0-9]* of \[$name\]: linear index counts ($derived derived)\$" "$err"
}
history_expect counts "no loop of %s counts by its index (as named)" "a loop of %s counts by its index" "$@"
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
