#!/usr/bin/env bash
# Installs what is missing, builds the x86-64, i386, sanitizer and ThreadSanitizer builds and runs
# every test: the unit and process tests in the first three, the tests that start search threads
# (label threads) in the ThreadSanitizer build, the long checks in the optimised x86-64 build.
# CORVANTIS_JOBS sets the parallel jobs of the builds and of ctest (default: all processors).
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

status=0
# The tests and tools make their scratch files under $TMPDIR through the helpers; a path into the
# system's temporary folder written out in them would escape the check below.
if grep -rnE '/tmp([^[:alnum:]_]|$)' tests tools; then
  echo "FAIL: the lines above name the temporary folder itself instead of \$TMPDIR"
  status=1
fi

scripts/build.sh x86-64 i386 sanitize tsan

jobs=${CORVANTIS_JOBS:-$(nproc 2>/dev/null || echo 4)}
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
keep=0
[ -n "${CORVANTIS_KEEP_SCRATCH:-}" ] && [ "$CORVANTIS_KEEP_SCRATCH" != 0 ] && keep=1
log=$(mktemp)
scratch=""
trap 'rm -f "$log"; [ "$keep" = 1 ] || [ -z "$scratch" ] || rm -rf "$scratch"' EXIT
# Each run gets a temporary folder of its own, so that what other runs on the machine leave in
# theirs does not count: a test that leaves anything in it fails the run. Other users may pass
# through it (a tablebase test runs the engine as "nobody").
run() {  # build, then ctest's label arguments
  local build=$1
  shift
  echo "=== tests: $build $*"
  scratch=$(mktemp -d -t corvantis-testrun-XXXXXX)
  chmod 711 "$scratch"
  # --no-tests=error: a label that matches no test fails the run instead of passing it.
  TMPDIR=$scratch ctest --test-dir "build/$build" -j "$jobs" --output-on-failure --no-tests=error "$@" \
    </dev/null | tee -a "$log" || status=1
  if [ "$keep" = 1 ]; then
    echo "scratch directories of the $build tests kept in $scratch"
  elif [ -n "$(ls -A "$scratch")" ]; then
    echo "FAIL: the $build tests left in their temporary folder:"
    ls -A "$scratch" | head -20
    status=1
  fi
  [ "$keep" = 1 ] || rm -rf "$scratch"
  scratch=""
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
echo "total: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
exit $status
