#!/bin/sh
# Runs a Java program with default compile options and the compile history on
# standard error, with the environment words ENV ("-" for none); passes when
# its output is the expected one and, for KIND "Unnested" or "Hoisted", every
# named caller lost monitor regions that way ("KIND N monitors in
# [CLASS][caller]"); then runs it again under NQSYNCOPT: the output must not
# change and nothing may be removed or hoisted.  KIND "-Hoisted" instead
# requires that no monitor was hoisted anywhere (the phase is for one
# processor only); it is not checked when this process may run on one
# processor only.
# Usage: check_syncopt_history.sh JVM CLASSDIR EXPECTED CLASS KIND ENV CALLER...
jvm=$1 classes=$2 expected=$3 class=$4 kind=$5 envwords=$6
shift 6
[ "$envwords" = - ] && envwords=
. "$(dirname "$0")/history_run.sh"
history_run "$err" "$envwords" "$class"
case $kind in
    -*) kind=${kind#-}
        if [ "$(nproc)" -gt 1 ] && grep -q "^$kind " "$err"; then
            echo "FAIL: monitors ${kind} on a process that runs on $(nproc) processors"; fail=1
            grep "^$kind " "$err" | head -5
        fi
        exit $fail ;;
esac
for m in "$@"; do
    if ! grep -Eq "^$kind [0-9]+ monitors in \[$class\]\[$m\] " "$err"; then
        echo "FAIL: no monitors ${kind} in $class.$m"; fail=1
    fi
done
[ $fail -eq 0 ] || grep -E "^(Unnested|Hoisted|Inlined|Guarded) .*\[$class\]" "$err" | head -30
history_run "$err" "$envwords ORVA_COMPILEOPT=NQSYNCOPT" "$class"
if grep -Eq "^(Unnested|Hoisted) " "$err"; then
    echo "FAIL: monitors removed or hoisted under NQSYNCOPT"; fail=1
fi
exit $fail
