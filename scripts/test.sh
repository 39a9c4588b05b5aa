#!/usr/bin/env bash
# Installs what is missing, builds the x86-64, i386, sanitizer and ThreadSanitizer builds and runs
# every test: the unit and process tests in the first three, the tests that start search threads
# (label threads) in the ThreadSanitizer build, the long checks in the optimised x86-64 build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# polyglot is the xboard adapter that the GUI test drives the engine through; pgn-extract is the
# outside PGN tool that the PGN tests write for and read from, and its ECO file is their real file;
# Debian's Gaviota tables of three men and their library are the independent reference that the
# tablebase reader's mate distances are compared with (64-bit builds).
need=()
for package in polyglot pgn-extract gaviotatb libgaviotatb-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

scripts/build.sh x86-64 i386 sanitize tsan

jobs=${CORVANTIS_JOBS:-$(nproc 2>/dev/null || echo 4)}
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$(mktemp)
status=0
run() {  # build, then ctest's label arguments
  local build=$1
  shift
  echo "=== tests: $build $*"
  ctest --test-dir "build/$build" -j "$jobs" --output-on-failure "$@" </dev/null | tee -a "$log" || status=1
}
run x86-64 -LE long
run i386 -LE long
run sanitize -LE long
# The tests' own settings make a ThreadSanitizer report end the program with a failing status.
run tsan -L threads -LE long
run x86-64 -L long
# One closing line over all runs: ctest prints "N% tests passed, F tests failed out of T".
passed=0
failed=0
while read -r fail total; do
  failed=$((failed + fail))
  passed=$((passed + total - fail))
done < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log")
rm -f "$log"
echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
exit $status
