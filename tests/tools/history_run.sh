# Sourced by the check_*_history.sh scripts: runs a Java program with the
# compile history on standard error and checks its exit status and output.
#   history_run HIST "VAR=VALUE ..." ARG...
# runs "$jvm -cp $classes ARG..." with the given environment words (no
# spaces inside a value), the history into file HIST and the output into
# $out, which must match $expected; a difference sets fail=1.  The caller
# sets jvm, classes and expected; sourcing this file makes the scratch files
# $out and $err (removed on exit) and sets fail=0.
#   history_each WANTED UNWANTED NAME... [-- NAME...]
# calls "WANTED NAME" for every name before `--` and "UNWANTED NAME" for
# every name after it.
#   history_expect TEST MISSING PRESENT NAME... [-- NAME...]
# fails (fail=1, message MISSING or PRESENT, %s the name) unless "TEST NAME"
# holds for every name before `--` and for none after it.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail=0
history_run() {
    hist=$1 envwords=$2
    shift 2
    # shellcheck disable=SC2086  # the environment words are split on purpose
    env ORVA_COMPILING=stderr $envwords "$jvm" -cp "$classes" "$@" >"$out" 2>"$hist"
    status=$?
    if [ $status -ne 0 ]; then
        echo "FAIL: exit status $status${envwords:+ ($envwords)}"; fail=1
    fi
    if ! diff -u "$expected" "$out"; then
        echo "FAIL: output differs from $expected${envwords:+ ($envwords)}"; fail=1
    fi
}
history_each() {
    each_fn=$1 each_after=$2
    shift 2
    for each_name in "$@"; do
        if [ "$each_name" = "--" ]; then each_fn=$each_after; continue; fi
        "$each_fn" "$each_name"
    done
}
history_expect() {
    expect_test=$1 expect_missing=$2 expect_present=$3
    shift 3
    history_each expect_wanted expect_unwanted "$@"
}
# shellcheck disable=SC2059  # the messages are formats
expect_wanted() { "$expect_test" "$1" || { printf "FAIL: $expect_missing\n" "$1"; fail=1; }; }
# shellcheck disable=SC2059
expect_unwanted() { ! "$expect_test" "$1" || { printf "FAIL: $expect_present\n" "$1"; fail=1; }; }
