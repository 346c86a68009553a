#!/bin/sh
# Runs a Java program with the default options (the loop optimizer on, every
# method compiled at its first call) and the compile history on standard
# error.  Passes when the output is the expected one; every METHOD=K named
# before `--` had the loop step KIND done K times and its loop replaced; and
# no loop of a method named after `--` had it done.  KIND is one of
#   simplify  "Loop N of [METHOD] simplified: K outer iterations laid out"
#   indmove   "Loop N of [METHOD]: K induction values computed in the inner
#             entry pad"
# Usage: check_loopstep_history.sh JVM CLASSDIR EXPECTED MAIN KIND METHOD=K... [-- METHOD...]
jvm=$1 classes=$2 expected=$3 main=$4 kind=$5
shift 5
case $kind in
    simplify) done_re=' simplified: %s outer iterations* laid out$' any_re=' simplified'
              what='its outer loop laid out %s times' ;;
    indmove) done_re=': %s induction values* computed in the inner entry pad$' any_re=': .* induction value'
             what='%s induction values moved into its inner entry pad' ;;
    *) echo "unknown loop step: $kind" >&2; exit 2 ;;
esac
. "$(dirname "$0")/history_run.sh"
history_run "$err" "ZEK_MIXED_MODE_THRESHOLD=0" "$main"
want=1
for m in "$@"; do
    if [ "$m" = "--" ]; then want=0; continue; fi
    if [ $want -eq 1 ]; then
        name=${m%=*} k=${m#*=}
        # shellcheck disable=SC2059
        grep -q "^Loop [0-9]* of \[$name\]$(printf "$done_re" "$k")" "$err" \
            || { echo "FAIL: $name did not have $(printf "$what" "$k")"; fail=1; }
        grep -q "^Loop [0-9]* of \[$name\] replaced: " "$err" \
            || { echo "FAIL: the loop of $name was not replaced"; fail=1; }
    else
        grep -q "^Loop [0-9]* of \[$m\]$any_re" "$err" && { echo "FAIL: a loop of $m had the $kind step done"; fail=1; }
    fi
done
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Loop " "$err" | head -40; }
exit $fail
