#!/bin/sh
# Runs a Java program with default compile options, the environment words ON
# ("-" for none) and the compile history on standard error; passes when its
# output is the expected one, every METHOD named has a history line
# "WORD N ... in [CLASS][METHOD] " and no METHOD named with a leading "-" has
# one; then runs it again with the environment words OFF instead (the pass
# switched off): the output must not change and no WORD line may appear.
# Usage: check_dataflow_history.sh JVM CLASSDIR EXPECTED CLASS WORD ON OFF METHOD...
jvm=$1 classes=$2 expected=$3 class=$4 word=$5 on=$6 off=$7
shift 7
[ "$on" = - ] && on=
. "$(dirname "$0")/history_run.sh"
history_run "$err" "$on" "$class"
for m in "$@"; do
    case $m in
        -*) if grep -Eq "^$word [0-9]+ .* in \[$class\]\[${m#-}\] " "$err"; then
                echo "FAIL: $word in $class.${m#-}"; fail=1
            fi ;;
        *)  if ! grep -Eq "^$word [0-9]+ .* in \[$class\]\[$m\] " "$err"; then
                echo "FAIL: no $word line for $class.$m"; fail=1
            fi ;;
    esac
done
[ $fail -eq 0 ] || grep -E "^($word|Compiling) .*\[$class\]" "$err" | head -30
history_run "$err" "$off" "$class"
if grep -q "^$word " "$err"; then
    echo "FAIL: $word lines with $off"; fail=1
fi
exit $fail
