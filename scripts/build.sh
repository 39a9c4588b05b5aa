#!/usr/bin/env bash
# Builds the engine. With no argument: the optimised x86-64 and i386 programs.
# Arguments choose the builds: x86-64, i386, sanitize (x86-64 tests with ASan+UBSan), tsan (x86-64
# tests with ThreadSanitizer). The x86-64 and i386 builds are optimised with the profile of a
# short bench and perft training run; the two sanitizer builds have no profile step.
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
    tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTIS_TSAN=ON) ;;
    *) echo "unknown build: $build (x86-64, i386, sanitize or tsan)" >&2; exit 2 ;;
  esac
  if [ "$build" = sanitize ] || [ "$build" = tsan ]; then
    cmake -S . -B "build/$build" "${flags[@]}" -DCORVANTIS_PGO= >/dev/null
  else
    # Profile-guided: an instrumented bench and perft run a short training search in the same
    # build tree (the counts are kept by object file path), then everything is rebuilt with them.
    cmake -S . -B "build/$build" "${flags[@]}" -DCORVANTIS_PGO=generate >/dev/null
    find "build/$build" -name '*.gcda' -delete
    cmake --build "build/$build" -j "$jobs" --target corvantis-bench corvantis-perft
    echo "Training the profile of build/$build"
    "build/$build/corvantis-bench" --depth 7 >/dev/null
    "build/$build/corvantis-perft" 4 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" \
      >/dev/null 2>&1
    cmake -S . -B "build/$build" -DCORVANTIS_PGO=use >/dev/null
  fi
  cmake --build "build/$build" -j "$jobs"
done
