#!/bin/sh
# Runs a Java program with default compile options and the compile history on
# standard error; passes when its output is the expected one, every named
# caller had a call inlined behind a class-hierarchy guard ("Guarded ... in
# [CLASS][caller]"), and that caller's guard was patched later ("Patched ...
# [CLASS][caller]"), after the guarded compile.  A caller written +NAME must
# also have had a chain of guards reshaped ("Reshaped ... in [CLASS][NAME]").
# Usage: check_cha_history.sh JVM CLASSDIR EXPECTED CLASS CALLER...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for m in "$@"; do
    case $m in
        +*) m=${m#+}
            if ! grep -q "^Reshaped .* in \[$class\]\[$m\] " "$err"; then
                echo "FAIL: no guards reshaped in $class.$m"; fail=1
            fi ;;
    esac
    guarded=$(grep -n "^Guarded .* in \[$class\]\[$m\] " "$err" | head -1 | cut -d: -f1)
    patched=$(grep -n "^Patched [0-9a-f]* \[$class\]\[$m\] " "$err" | head -1 | cut -d: -f1)
    if [ -z "$guarded" ]; then
        echo "FAIL: no guarded inlining in $class.$m"; fail=1
    elif [ -z "$patched" ] || [ "$patched" -lt "$guarded" ]; then
        echo "FAIL: the guard of $class.$m was not patched after its compile"; fail=1
    fi
done
[ $fail -eq 0 ] || { echo "--- history:"; grep -E "^(Guarded|Reshaped|Patched|Compiling .*\[$class)" "$err" | head -40; }
exit $fail
