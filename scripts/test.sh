#!/usr/bin/env bash
# Installs what is missing, builds the x86-64, i386 and sanitizer builds and runs every test:
# the unit and process tests in all three, the long checks in the optimised x86-64 build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# polyglot is the xboard adapter that the GUI test drives the engine through.
if ! dpkg -s polyglot >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq polyglot >/dev/null
fi

scripts/build.sh x86-64 i386 sanitize

jobs=$(nproc 2>/dev/null || echo 4)
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for build in x86-64 i386 sanitize; do
  echo "=== tests: $build"
  ctest --test-dir "build/$build" -j "$jobs" --output-on-failure -LE long </dev/null || status=1
done
echo "=== long tests: x86-64"
ctest --test-dir build/x86-64 -j "$jobs" --output-on-failure -L long </dev/null || status=1
exit $status
