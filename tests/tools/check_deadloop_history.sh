#!/bin/sh
# Runs a Java program with the default options and the compile history on
# standard error, at the invocation threshold THRESHOLD ("-" for the
# default: the loops compile for the interpreter's transfer).  Passes when
# the output is the expected one; the method `run` of every nested class
# named before `--` lost a dead loop ("Removed dead loop N in
# [MAIN$CLASS][run]") and that of every class named after `--` lost none;
# then runs it again under NQUD_DU: same output, no loop removed.
# Usage: check_deadloop_history.sh JVM CLASSDIR EXPECTED MAIN THRESHOLD CLASS... [-- CLASS...]
jvm=$1 classes=$2 expected=$3 main=$4 threshold=$5
shift 5
envwords=
[ "$threshold" = - ] || envwords="ZEK_MIXED_MODE_THRESHOLD=$threshold"
. "$(dirname "$0")/history_run.sh"
history_run "$err" "$envwords" "$main"
removed() { grep -q "^Removed dead loop [0-9]* in \[$main\$$1\]\[run\] " "$err"; }
history_expect removed "no dead loop removed in $main\$%s.run" "a loop removed in $main\$%s.run" "$@"
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Removed " "$err" | head -40; }
history_run "$err" "$envwords ORVA_COMPILEOPT=NQUD_DU" "$main"
if grep -q "^Removed dead loop" "$err"; then
    echo "FAIL: a loop removed under NQUD_DU"; fail=1
fi
exit $fail
