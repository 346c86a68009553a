#!/bin/sh
# Runs a Java program with default compile options and the compile history on
# standard error; passes when its output is the expected one and every named
# caller had an interface call on a guessed implementor inlined or bound
# behind a compare of the receiver's class ("Guessed|Bound ... in
# [CLASS][caller] ... by a class compare").  Runs it again under each switch
# that withdraws such guesses (interface inlining off, no choice among
# implementors, no binding under the class hierarchy, no class-hierarchy
# analysis): the output must not change and no class compare may be made.
# Usage: check_iface_guess_history.sh JVM CLASSDIR EXPECTED CLASS CALLER...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for m in "$@"; do
    if ! grep -Eq "^(Guessed|Bound) .* in \[$class\]\[$m\] .* by a class compare$" "$err"; then
        echo "FAIL: no interface call on a guessed implementor in $class.$m"; fail=1
    fi
done
for opt in NINTFINLINING NHALFDEVIRTUAL NDBVERSIONING NCHA; do
    history_run "$err" ORVA_COMPILEOPT=$opt "$class"
    if grep -q " by a class compare$" "$err"; then
        echo "FAIL: a class compare under $opt"; fail=1
        grep " by a class compare$" "$err" | head -5
    fi
done
exit $fail
