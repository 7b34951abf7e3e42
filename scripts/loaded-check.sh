#!/usr/bin/env bash
# Runs the page, window and Wine suites ROUNDS times in a row (2 by default) beside two busy
# processes, the check that they pass on a loaded machine and not only on an idle one.
# Usage: scripts/loaded-check.sh [ROUNDS]   (after ./test, or a debug build and `npm ci`)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2}
# Built before the load starts: the check is about the suites, not the compiler.
cmake --build --preset debug >/dev/null

busy=()
stop_busy() {
  ((${#busy[@]})) || return 0
  kill "${busy[@]}" 2>/dev/null || true
  wait "${busy[@]}" 2>/dev/null || true
}
trap stop_busy EXIT
for _ in 1 2; do
  yes >/dev/null &
  busy+=($!)
done

for round in $(seq "$rounds"); do
  echo "loaded-check: round $round of $rounds, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  ctest --preset debug -R '^(page\.|windows\.wine$)' --output-on-failure
done
echo "loaded-check: $rounds rounds passed, load average $(cut -d' ' -f1-3 /proc/loadavg)"
