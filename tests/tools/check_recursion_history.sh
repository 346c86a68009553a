#!/bin/sh
# Runs a Java program at threshold 0 with default compile options and the
# compile history on standard error; passes when its output is the expected
# one and each named method got the recursion transformation its kind names:
#   tail:M  "Tail recursion [CLASS][M] ..."  (tail calls became jumps)
#   ext:M   "Extended tail recursion [CLASS][M] ..."  (accumulator loop)
#   unfold:M "Unfolded [CLASS][M] ..."  (calls jump into copies of the body)
#   none:M  none of these (the method keeps its recursive calls), and not
#           specialised
#   spec:M  "Specialized [CLASS][M] ... behind a class-hierarchy guard"
#           (a body for receivers that inherit M, with its calls on this
#           bound, and a general copy)
#   speccmp:M "Specialized [CLASS][M] ... behind a method compare" (the
#           same, the receiver's method tested: M had an override)
#   speccls:M "Specialized [CLASS][M] ... behind a class compare" (a body
#           for receivers of exactly CLASS, with its calls on this inlined
#           without guards, and a general copy)
# Usage: check_recursion_history.sh JVM CLASSDIR EXPECTED CLASS ARG KIND:METHOD...
# (ARG is passed to the program; "-" passes none.)  ORVA_HISTORY_THRESHOLD
# in the environment runs the program at that mixed-mode threshold instead
# of 0: the methods then run in the interpreter, deep in their recursion,
# before they are compiled.
jvm=$1 classes=$2 expected=$3 class=$4 arg=$5
shift 5
. "$(dirname "$0")/history_run.sh"
threshold=ZEK_MIXED_MODE_THRESHOLD=${ORVA_HISTORY_THRESHOLD:-0}
if [ "$arg" = "-" ]; then
    history_run "$err" "$threshold" "$class"
else
    history_run "$err" "$threshold" "$class" "$arg"
fi
for spec in "$@"; do
    kind=${spec%%:*} m=${spec#*:}
    tail=$(grep -c "^Tail recursion \[$class\]\[$m\] " "$err")
    ext=$(grep -c "^Extended tail recursion \[$class\]\[$m\] " "$err")
    unfold=$(grep -c "^Unfolded \[$class\]\[$m\] " "$err")
    spec=$(grep -c "^Specialized \[$class\]\[$m\] .* class-hierarchy guard$" "$err")
    speccmp=$(grep -c "^Specialized \[$class\]\[$m\] .* method compare$" "$err")
    speccls=$(grep -c "^Specialized \[$class\]\[$m\] .* class compare$" "$err")
    case $kind in
    tail) [ "$tail" -gt 0 ] || { echo "FAIL: $class.$m: no tail recursion"; fail=1; } ;;
    ext)  [ "$ext" -gt 0 ] || { echo "FAIL: $class.$m: no extended tail recursion"; fail=1; } ;;
    unfold) [ "$unfold" -gt 0 ] || { echo "FAIL: $class.$m: not unfolded"; fail=1; } ;;
    none) [ "$tail" -eq 0 ] && [ "$ext" -eq 0 ] && [ "$unfold" -eq 0 ] && [ "$spec" -eq 0 ] && [ "$speccmp" -eq 0 ] \
              && [ "$speccls" -eq 0 ] || { echo "FAIL: $class.$m: transformed"; fail=1; } ;;
    spec) [ "$spec" -gt 0 ] || { echo "FAIL: $class.$m: not specialised behind a class-hierarchy guard"; fail=1; } ;;
    speccmp) [ "$speccmp" -gt 0 ] || { echo "FAIL: $class.$m: not specialised behind a method compare"; fail=1; } ;;
    speccls) [ "$speccls" -gt 0 ] || { echo "FAIL: $class.$m: not specialised behind a class compare"; fail=1; } ;;
    *) echo "FAIL: unknown kind in '$spec'"; fail=1 ;;
    esac
done
[ $fail -eq 0 ] || { echo "--- history:"; grep -E "(recursion|^Unfolded|^Specialized) \[$class\]" "$err" | head -60; }
exit $fail
