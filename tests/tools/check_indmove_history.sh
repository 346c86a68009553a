#!/bin/sh
# Runs a Java program with the default options (the loop optimizer on, every
# method compiled at its first call) and the compile history on standard
# error.  Passes when the output is the expected one; every METHOD=K named
# before `--` had K outer induction values computed in its inner loop's entry
# pad ("Loop N of [METHOD]: K induction values computed in the inner entry
# pad") and its loop replaced; and no loop of a method named after `--` had
# one moved.
# Usage: check_indmove_history.sh JVM CLASSDIR EXPECTED MAIN METHOD=K... [-- METHOD...]
jvm=$1 classes=$2 expected=$3 main=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$main"
want=1
for m in "$@"; do
    if [ "$m" = "--" ]; then want=0; continue; fi
    if [ $want -eq 1 ]; then
        name=${m%=*} k=${m#*=}
        grep -q "^Loop [0-9]* of \[$name\]: $k induction values* computed in the inner entry pad\$" "$err" \
            || { echo "FAIL: $name did not have $k induction values moved into its inner entry pad"; fail=1; }
        grep -q "^Loop [0-9]* of \[$name\] replaced: " "$err" \
            || { echo "FAIL: the loop of $name was not replaced"; fail=1; }
    else
        grep -q "^Loop [0-9]* of \[$m\]: .* induction value" "$err" \
            && { echo "FAIL: a loop of $m had an induction value moved"; fail=1; }
    fi
done
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
