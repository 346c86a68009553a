#!/bin/sh
# ORVA_GC_PHASES=1: every collection that -verbose:gc reports has one line
# of phase times on stderr, in order, naming every phase, and the phases add
# up to the pause.
#
#   check_gc_phases.sh <jvm> <classpath> <class> [args...]
set -u
jvm=$1 cp=$2
shift 2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
ORVA_GC_PHASES=1 "$jvm" -Xmx16m -verbose:gc -cp "$cp" "$@" >"$out" 2>"$err" || {
    echo "run failed"; cat "$err"; exit 1; }
collections=$(grep -c '^\[\(Full \)\?GC [0-9]*K->' "$out")
[ "$collections" -gt 0 ] || { echo "no collection reported"; exit 1; }
awk -v want="$collections" '
/^\[GC [0-9]+ phases:/ {
    n++
    if ($2 != n) { print "collection " $2 " where " n " was due"; bad = 1 }
    line = $0
    sub(/^\[GC [0-9]+ phases: /, "", line)
    split(line, halves, "; pause ")
    pause = halves[2] + 0
    k = split(halves[1], f, " ")
    names = ""
    sum = 0
    for (i = 1; i + 1 <= k; i += 2) { names = names " " f[i]; sum += f[i + 1] }
    if (names != " stop roots frames mark refs cleanup sweep verify resume") {
        print "phases of collection " n ":" names; bad = 1 }
    if (sum > pause + 0.01 || sum < pause - (pause * 0.02 > 0.1 ? pause * 0.02 : 0.1)) {
        print "collection " n ": phases add up to " sum " ms, pause " pause " ms"; bad = 1 }
}
END {
    if (n != want) { print n " phase lines for " want " collections"; bad = 1 }
    exit bad
}' "$err"
