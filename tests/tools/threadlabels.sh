#!/usr/bin/env bash
# Checks the CTest label of tests that start search threads: each test named after the build
# directory is listed exactly once in the build's tests and is among those of the label threads,
# which the ThreadSanitizer build runs.
set -uo pipefail
[ $# -ge 2 ] || { echo "usage: threadlabels.sh BUILD_DIR TEST..." >&2; exit 2; }
build=$1
shift
names() { "${CTEST:-ctest}" --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p'; }
all=$(names) || exit 1
threads=$(names -L threads) || exit 1
bad=0
for test in "$@"; do
    count=$(grep -cxF -- "$test" <<<"$all")
    if [ "$count" -ne 1 ]; then
        echo "FAIL $test is listed $count times"
        bad=1
    elif ! grep -qxF -- "$test" <<<"$threads"; then
        echo "FAIL $test lacks the label threads"
        bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "labels of $# tests as expected"
exit "$bad"
