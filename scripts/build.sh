#!/usr/bin/env bash
# Builds the engine. With no argument: the optimised x86-64 and i386 programs.
# Arguments choose the builds: x86-64, i386, sanitize (x86-64 tests with ASan+UBSan).
# Installs the compilers and CMake with apt-get when they are missing. CORVANTIS_JOBS sets the
# number of parallel jobs (default: all processors).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

need=()
have() { dpkg -s "$1" >/dev/null 2>&1; }
for package in cmake g++ g++-multilib make googletest libgtest-dev; do
  have "$package" || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

jobs=${CORVANTIS_JOBS:-$(nproc 2>/dev/null || echo 4)}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(x86-64 i386)
for build in "${builds[@]}"; do
  case "$build" in
    x86-64) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    i386) flags=(-DCMAKE_BUILD_TYPE=Release -DCORVANTIS_I386=ON) ;;
    sanitize) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTIS_SANITIZE=ON) ;;
    *) echo "unknown build: $build (x86-64, i386 or sanitize)" >&2; exit 2 ;;
  esac
  cmake -S . -B "build/$build" "${flags[@]}" >/dev/null
  cmake --build "build/$build" -j "$jobs"
done
