#!/usr/bin/env bash
# Runs the README's examples as a newcomer types them in the clone root, after
# "scripts/build.sh x86-64": each command must stand in README.md as written, end with status 0
# and print what the README says it prints. They run in a scratch copy of the clone root under
# $TMPDIR, so that the logs and tables they write never meet the user's own: the copy holds
# tests/data and a link to build/x86-64, and is removed at the end (kept when
# CORVANTIS_KEEP_SCRATCH is set).
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
readme=$top/README.md
root=$(mktemp -d -t corvantis-readme-XXXXXX) || exit 1
if [ -n "${CORVANTIS_KEEP_SCRATCH:-}" ] && [ "$CORVANTIS_KEEP_SCRATCH" != 0 ]; then
    echo "scratch directory kept in $root"
else
    trap 'rm -rf "$root"' EXIT
fi
mkdir -p "$root/build" "$root/tests"
ln -s "$top/build/x86-64" "$root/build/x86-64"
cp -R "$top/tests/data" "$root/tests/data"
cd "$root" || exit 1

failures=0
passed=0

# example COMMAND EXPECTED...: COMMAND is a code line of README.md (indented by four blanks);
# every EXPECTED text must stand in its output.
example() {
    local command=$1
    shift
    if ! grep -qxF "    $command" "$readme"; then
        echo "FAIL not in README.md: $command"
        failures=$((failures + 1))
        return
    fi
    local output status
    output=$(timeout 300 bash -c "$command" 2>&1 </dev/null)
    status=$?
    local ok=1
    if [ "$status" -ne 0 ]; then
        echo "FAIL status $status: $command"
        ok=0
    fi
    for expected in "$@"; do
        if ! grep -qF -- "$expected" <<<"$output"; then
            echo "FAIL no '$expected' from: $command"
            ok=0
        fi
    done
    if [ "$ok" -eq 1 ]; then
        passed=$((passed + 1))
    else
        failures=$((failures + 1))
        printf '%s\n' "$output" | tail -20
    fi
}

example 'cd tests/data && ../../build/x86-64/corvantis -m' 'Moduletest finished successfully.'
example 'build/x86-64/corvantis -t tests/data/moduletest.pgn' \
    "Testsuite 'tests/data/moduletest.pgn': 4/4 solved"
example 'build/x86-64/corvantis -d -t tests/data/moduletest.pgn' 'White to move' 'Main thread terminated.'
example 'build/x86-64/corvantis-perft 5 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"' \
    'e1g1: 4119629' '193690690'
example 'build/x86-64/corvantis-perft --suite tests/data/perft.epd 1000000' '237 passed, 0 failed'
example 'build/x86-64/corvantis-tbgen build/tables kqk krk --compress matches' \
    'kqk: longest win 10 moves' 'krk: longest win 16 moves'
example 'echo "8/8/8/4k3/8/8/8/K6R w - - 0 1" | build/x86-64/corvantis-tbprobe -e build/tables' '29971'

echo "README: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
