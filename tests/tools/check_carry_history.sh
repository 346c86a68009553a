#!/bin/sh
# Runs a Java program with the default options (every method compiled at its
# first call) and the compile history on standard error.  Passes when the
# output is the expected one; a loop of every method named before `--`
# reads the element its previous iteration stored from a local ("Loop N of
# [METHOD]: stored element carried into the next iteration"), and no loop
# of a method named after `--` does.
# Usage: check_carry_history.sh JVM CLASSDIR EXPECTED MAIN METHOD... [-- METHOD...]
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$main"
carried() { grep -q "^Loop [0-9]* of \[$1\]: stored element carried into the next iteration\$" "$err"; }
history_expect carried "no stored element of %s carried" "a stored element of %s carried" "$@"
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
