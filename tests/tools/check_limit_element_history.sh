#!/bin/sh
# Runs a Java program with the default options (every method compiled at its
# first call) and the compile history on standard error.  Passes when the
# output is the expected one; a loop of every method named before `--` tests
# against an int element loaded once in front of it ("Loop N of [METHOD]:
# limit element loaded once in front"), and no loop of a method named after
# `--` does (its loop may change the element).  With LIMIT_KIND=length the
# same holds for a limit that is an array's length ("limit length loaded
# once in front"; the loop may replace the array).
# Usage: check_limit_element_history.sh JVM CLASSDIR EXPECTED MAIN METHOD... [-- METHOD...]
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$main"
kind=${LIMIT_KIND:-element}
hoisted() { grep -q "^Loop [0-9]* of \[$1\]: limit $kind loaded once in front\$" "$err"; }
history_expect hoisted "no limit $kind of %s loaded in front" "a limit $kind of %s loaded in front" "$@"
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
