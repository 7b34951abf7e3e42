#!/usr/bin/env bash
# Builds the Windows test executables with mingw-w64 and runs them under Wine in a fresh prefix.
# Usage: scripts/windows-tests.sh [BUILD_DIR]   (default: build/windows, the `windows` preset's)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/windows}

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$wine")/wineserver
if [[ ! -x $wine ]] || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "windows-tests: mingw-w64 or wine64 missing (scripts/install-deps.sh installs them)" >&2
  exit 1
fi

if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DQV_DEPLOYMENT=local -DQV_BUILD_BENCHMARKS=OFF >/dev/null
fi
# Only what the Wine run needs; the machine's cores are shared.
nice -n 10 cmake --build "$build_dir" --target qv_windows_tests -j2

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  WINEPREFIX=$WINEPREFIX "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1
ctest --test-dir "$build_dir" --output-on-failure -j1
