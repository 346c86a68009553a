#!/bin/sh
# Runs a Java program with the compile history on standard error, at the
# invocation threshold THRESHOLD ("-" for the default) and with the given
# extra environment words (";" for none).  Passes when the output is the
# expected one, the method COMPILED ("[class][method]") compiled, so the
# run did compile, and no method named after it ("[class][method]") was
# ever asked for, neither for a call nor for a transfer: they ran
# interpreted.  The program's options file (Name.opts beside EXPECTED) is
# used as the corpus uses it.
# Usage: check_interpreted_history.sh JVM CLASSDIR EXPECTED MAIN THRESHOLD ENV COMPILED METHOD...
jvm=$1 classes=$2 expected=$3 main=$4 threshold=$5 extra=$6 compiled=$7
shift 7
envwords=
[ "$threshold" = - ] || envwords="ZEK_MIXED_MODE_THRESHOLD=$threshold"
[ "$extra" = ";" ] || envwords="$envwords $extra"
. "$(dirname "$0")/history_run.sh"
opts=
[ -f "${expected%.expected}.opts" ] && opts=$(cat "${expected%.expected}.opts")
# shellcheck disable=SC2086  # the options are split on purpose
history_run "$err" "$envwords" $opts "$main"
requested() { grep -F " $1 " "$err" | grep -q "^Compiling "; }
requested "$compiled" || { echo "FAIL: $compiled was never compiled"; fail=1; }
for m in "$@"; do
    requested "$m" && { echo "FAIL: $m was compiled"; fail=1; }
done
[ $fail -eq 0 ] || { echo "--- history:"; grep "^Compiling " "$err" | head -40; }
exit $fail
