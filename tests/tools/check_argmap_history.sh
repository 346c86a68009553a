#!/bin/sh
# Runs a Java program with the compile history on standard error at the
# given environment words (a threshold, options) and checks how the
# arguments of inlined calls were mapped.  Each CALLER:CALLEE:N names an
# expansion of CALLEE in CLASS.CALLER: N > 0 wants a line "Mapped N of ..."
# for it (N argument words read in place from the caller's locals or
# constants); N = 0 wants the expansion with no such line (every argument
# got a local of its own).  The output must be the expected one.
# Usage: check_argmap_history.sh JVM CLASSDIR EXPECTED CLASS ENVWORDS CALLER:CALLEE:N...
jvm=$1 classes=$2 expected=$3 class=$4 envwords=$5
shift 5
. "$(dirname "$0")/history_run.sh"
history_run "$err" "$envwords" "$class"
for spec in "$@"; do
    caller=${spec%%:*} rest=${spec#*:}
    callee=${rest%%:*} n=${rest#*:}
    where="\[[^]]*\]\[$callee\] .* in \[$class\]\[$caller\] "
    if ! grep -Eq "^(Inlined|Guarded) $where" "$err"; then
        echo "FAIL: $callee not inlined in $class.$caller"; fail=1
    elif [ "$n" -eq 0 ] && grep -Eq "^Mapped [0-9]+ of [0-9]+ argument words of $where" "$err"; then
        echo "FAIL: arguments of $callee mapped in $class.$caller:"
        grep -E "^Mapped [0-9]+ of [0-9]+ argument words of $where" "$err"; fail=1
    elif [ "$n" -gt 0 ] && ! grep -Eq "^Mapped $n of [0-9]+ argument words of $where" "$err"; then
        echo "FAIL: not $n argument words of $callee mapped in $class.$caller:"
        grep -E "^Mapped [0-9]+ of [0-9]+ argument words of $where" "$err"; fail=1
    fi
done
[ $fail -eq 0 ] || grep -E "^(Inlined|Guarded|Mapped) .* in \[$class\]" "$err" | head -40
exit $fail
