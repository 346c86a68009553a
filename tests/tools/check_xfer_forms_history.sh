#!/bin/sh
# Runs a Java program with the compile history on standard error (the
# caller's environment decides threshold and options, e.g.
# ORVA_TRANSFER_THRESHOLD=0); passes when its output is the expected one,
# METHOD was compiled for an interpreter transfer (" MMI2JIT") and that
# compile's Forms line counts every FORM named.
# Usage: check_xfer_forms_history.sh JVM CLASSDIR EXPECTED CLASS METHOD FORM...
jvm=$1 classes=$2 expected=$3 class=$4 method=$5
shift 5
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
if ! grep -q "^Compiling [0-9a-f]* \[$class\]\[$method\] .* MMI2JIT\$" "$err"; then
    echo "FAIL: no transfer compile of $class.$method in the history"; fail=1
fi
# The Forms line that follows the transfer compile of the method.
forms=$(awk -v head="[$class][$method] " '
    index($0, "Compiling ") == 1 && index($0, head) && / MMI2JIT$/ { on = 1; next }
    on && index($0, "Forms " head) == 1 { print; exit }' "$err")
for f in "$@"; do
    if ! echo "$forms" | grep -q " $f=[1-9]"; then
        echo "FAIL: form $f not chosen in the transfer compile of $class.$method"; fail=1
    fi
done
[ $fail -eq 0 ] || { echo "--- history (first 40 lines of $class):"; grep "\[$class" "$err" | head -40; }
exit $fail
