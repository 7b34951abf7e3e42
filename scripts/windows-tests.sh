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

# The local HTTPS services (the Linux build's qv-test-services) with this build's test authority:
# two trusted origins and one whose certificate an unknown authority signed.
services=${QV_TEST_SERVICES:-}
[[ -n $services ]] || services=$build_dir/../tests/fixtures/services/qv-test-services
authority=$build_dir/test-authority
service_pids=()
stop_services() {
  local pid
  for pid in "${service_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  cleanup
}
trap stop_services EXIT
start_service() { # CERT-NAME READY-FILE PORT-ARGS...
  local name=$1 ready=$2
  shift 2
  "$services" --cert "$authority/$name.pem" --key "$authority/$name.key" "$@" >"$ready" &
  service_pids+=($!)
}
if [[ -x $services ]]; then
  start_service server "$WINEPREFIX/trusted.ready" --port 0 --port 0
  start_service untrusted-server "$WINEPREFIX/untrusted.ready" --port 0
  for _ in $(seq 100); do
    [[ -s $WINEPREFIX/trusted.ready && -s $WINEPREFIX/untrusted.ready ]] && break
    sleep 0.1
  done
  read -r _ port_a port_b <"$WINEPREFIX/trusted.ready"
  read -r _ port_untrusted <"$WINEPREFIX/untrusted.ready"
  export QV_WIN_SERVICE_A="https://127.0.0.1:$port_a" QV_WIN_SERVICE_B="https://127.0.0.1:$port_b"
  export QV_WIN_SERVICE_UNTRUSTED="https://127.0.0.1:$port_untrusted"
else
  echo "windows-tests: $services not built: the HTTPS cases are skipped" >&2
fi
ctest --test-dir "$build_dir" --output-on-failure -j1
