#!/bin/sh
# Runs a Java program with default compile options and the compile history on
# standard error; passes when its output is the expected one and every named
# method was compiled for an interpreter transfer (" MMI2JIT").  A method
# written =NAME must also have its loop replaced ("Loop N of [NAME]
# replaced"): a transfer that resumes at a loop's header enters the replaced
# loop at its first new block, so the loop holding it is optimized as well.
# A method written @NAME must have the loop holding the transfer rotated
# ("Loop N of [NAME] rotated": its test at the bottom, the transfer resuming
# at the copy of the test in front of it); +NAME as well, and that loop
# replaced by a fast version behind versioning tests.  A method written
# %NAME must be specialised by `this` in its transfer compile ("Specialized
# [CLASS][NAME] ... behind a class compare" between that compile's
# "Compiling" line and the next one), and one written !NAME must not be
# specialised there.  No named method may be given up for a broken
# contract (with ORVA_CHECKCODE=1).  A method written ^NAME must have the
# nest holding the transfer split ("Loop N of [NAME] split: levels inside the transfer") and
# the levels inside it replaced by a fast version behind versioning tests.
# Usage: check_transfer_history.sh JVM CLASSDIR EXPECTED CLASS [=@+%!^]METHOD...
jvm=$1 classes=$2 expected=$3 class=$4
shift 4
. "$(dirname "$0")/history_run.sh"
history_run "$err" "" "$class"
for m in "$@"; do
    case $m in
        =*) m=${m#=}
            if ! grep -q "^Loop [0-9]* of \[$m\] replaced" "$err"; then
                echo "FAIL: the loop holding the transfer in $class.$m was not replaced"; fail=1
            fi ;;
        [@+]*) kind=${m%"${m#?}"} m=${m#?}
            if ! grep -q "^Loop [0-9]* of \[$m\] rotated" "$err"; then
                echo "FAIL: the loop holding the transfer in $class.$m was not rotated"; fail=1
            fi
            if [ "$kind" = + ] && ! grep -q "^Loop [0-9]* of \[$m\] replaced: 2 versions behind tests" "$err"; then
                echo "FAIL: the loop holding the transfer in $class.$m has no fast version behind tests"; fail=1
            fi ;;
        ^*) m=${m#^}
            ids=$(sed -n "s/^Loop \([0-9]*\) of \[$m\] split: levels inside the transfer.*/\1/p" "$err")
            if [ -z "$ids" ]; then
                echo "FAIL: the nest holding the transfer in $class.$m was not split"; fail=1
            fi
            for id in $ids; do
                if ! grep -q "^Loop $id of \[$m\] replaced: 2 versions behind tests" "$err"; then
                    echo "FAIL: the levels inside the transfer in $class.$m have no fast version behind tests"; fail=1
                fi
            done ;;
        [%!]*) kind=${m%"${m#?}"} m=${m#?}
            counts=$(awk -v c="[$class][$m]" '
                /^Compiling / { inside = index($0, " " c " ") > 0 && / MMI2JIT$/ }
                inside && index($0, "Specialized " c " ") == 1 { any++; if (/ behind a class compare$/) cls++ }
                END { print any + 0, cls + 0 }' "$err")
            any=${counts% *} cls=${counts#* }
            if [ "$kind" = % ] && [ "$cls" -eq 0 ]; then
                echo "FAIL: the transfer compile of $class.$m did not specialise it by this"; fail=1
            elif [ "$kind" = ! ] && [ "$any" -ne 0 ]; then
                echo "FAIL: the transfer compile of $class.$m specialised it by this"; fail=1
            fi ;;
    esac
    if ! grep -q "^Compiling [0-9a-f]* \[$class\]\[$m\] .* MMI2JIT\$" "$err"; then
        echo "FAIL: no transfer compile of $class.$m in the history"; fail=1
    fi
    if grep -q "^Gave up [0-9a-f]* \[$class\]\[$m\] .*: contract: " "$err"; then
        echo "FAIL: a compile of $class.$m broke a contract of the checking mode"; fail=1
    fi
done
[ $fail -eq 0 ] || { echo "--- history (first 40 lines of $class):"; grep "\[$class" "$err" | head -40; }
exit $fail
