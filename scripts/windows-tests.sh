#!/usr/bin/env bash
# Builds the Windows test executables with mingw-w64 and runs them under Wine in a fresh prefix.
# Usage: scripts/windows-tests.sh [BUILD_DIR]   (default: build/windows, the `windows` preset's)
#   QV_WINDOWS_TEST_FILTER=REGEX runs only the matching entries (a faster loop).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build/windows}")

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

# Everything started from here on carries this run's mark, so clean-up finds it wherever it went.
source "$source_dir/tests/integration/support/processes.sh"
qv_mark_processes

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
# Without its menu builder, booting the prefix leaves no menus or desktop entries in the user's home.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
xvfb_pid=
cleanup() {
  # Wine's processes first (they hold the display and the prefix), then the display, then
  # whatever else still runs with this run's mark, then the prefix: nothing started here outlives
  # the run or sees its folders vanish.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  qv_end_marked "$QV_OWN_MARK" "windows-tests" || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# A private X display for the whole run. Wine picks its graphics driver when the prefix boots, so
# the prefix must boot inside the same display session the window tests later use; a prefix booted
# without one keeps a desktop that cannot create windows. -displayfd lets the server choose a free
# number itself, so parallel runs never collide.
if ! command -v Xvfb >/dev/null; then
  echo "windows-tests: Xvfb missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WINEPREFIX/display" >/dev/null 2>&1 &
xvfb_pid=$!
display_number=
# The wait ends when the server reports; the bound only stops a hang.
for _ in $(seq 1800); do
  # The number is written, with its newline, once the server accepts clients.
  if [[ $(<"$WINEPREFIX/display") == *[0-9]* ]] && (($(wc -l <"$WINEPREFIX/display"))); then
    display_number=$(<"$WINEPREFIX/display")
    break
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $display_number ]]; then
  echo "windows-tests: Xvfb did not report a display within 180 s" >&2
  exit 1
fi
export DISPLAY=":$display_number"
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
  for pid in "${service_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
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
  # Each service prints its ports once it listens; the wait ends then, or when one has died.
  for _ in $(seq 1800); do
    [[ -s $WINEPREFIX/trusted.ready && -s $WINEPREFIX/untrusted.ready ]] && break
    for pid in "${service_pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || { echo "windows-tests: a test service exited before it listened" >&2; exit 1; }
    done
    sleep 0.1
  done
  if [[ ! -s $WINEPREFIX/trusted.ready || ! -s $WINEPREFIX/untrusted.ready ]]; then
    echo "windows-tests: the test services did not listen within 180 s" >&2
    exit 1
  fi
  read -r _ port_a port_b <"$WINEPREFIX/trusted.ready"
  read -r _ port_untrusted <"$WINEPREFIX/untrusted.ready"
  export QV_WIN_SERVICE_A="https://127.0.0.1:$port_a" QV_WIN_SERVICE_B="https://127.0.0.1:$port_b"
  export QV_WIN_SERVICE_UNTRUSTED="https://127.0.0.1:$port_untrusted"
  # For suites that start their own, inside a network namespace of their own.
  export QV_WIN_TEST_SERVICES=$services
else
  echo "windows-tests: $services not built: the HTTPS cases are skipped" >&2
fi
# QV_WINDOWS_TEST_FILTER (a ctest regular expression) runs only the entries it matches.
ctest --test-dir "$build_dir" --output-on-failure -j1 ${QV_WINDOWS_TEST_FILTER:+-R "$QV_WINDOWS_TEST_FILTER"}
