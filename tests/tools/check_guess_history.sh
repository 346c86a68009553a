#!/bin/sh
# Runs a Java program with default compile options and the compile history on
# standard error; passes when its output is the expected one and every named
# caller had a virtual call inlined on a guessed target behind a method-block
# guard ("Guessed ... in [CLASS][caller]").  Runs it again under each switch
# that withdraws guessed targets (virtual-call inlining off, no choice among
# overriders, no binding under the class hierarchy): the output must not
# change and no call may be guessed.
# Usage: check_guess_history.sh JVM CLASSDIR EXPECTED CLASS CALLER...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for m in "$@"; do
    if ! grep -q "^Guessed .* in \[$class\]\[$m\] " "$err"; then
        echo "FAIL: no call inlined on a guessed target in $class.$m"; fail=1
    fi
done
for opt in NVINLINING NHALFDEVIRTUAL NDBVERSIONING; do
    history_run "$err" ORVA_COMPILEOPT=$opt "$class"
    if grep -q "^Guessed " "$err"; then
        echo "FAIL: a call was guessed under $opt"; fail=1
        grep "^Guessed " "$err" | head -5
    fi
done
exit $fail
