#!/usr/bin/env bash
# quorvane-setup.exe under Wine with no WebView2 Runtime registered: the real message box opens
# (captured with `import`), No closes it (a key through xdotool), the process answers 1 and its
# error stream carries the reason.
# Usage (from scripts/windows-tests.sh, inside its prefix and display): app_without_runtime.sh EXE
#   SCREENSHOT_FOLDER
set -euo pipefail
exe=$1
screenshots=$2
if [[ -z ${DISPLAY:-} || -z ${WINEPREFIX:-} ]]; then
  echo "app_without_runtime: needs the display and prefix of scripts/windows-tests.sh"
  exit 77
fi
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "app_without_runtime: $tool missing" >&2; exit 1; }
done
wine_run=$(dirname "$0")/../../scripts/wine-run.sh
work=$(mktemp -d)
app_pid=
finish() {
  if [[ -n $app_pid ]]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

# Whatever another test registered, this one starts from a machine without the runtime.
client='EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
for key in "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\$client" "HKCU\\Software\\Microsoft\\$client"; do
  "$wine_run" reg delete "$key" /f >/dev/null 2>&1 || true
done

"$wine_run" "$exe" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

# The message box, found by its title (the app's name), once it is mapped; the wait ends then or
# when the app ends, and its bound (180 s) only stops a hang on a busy machine.
window=
for _ in $(seq 1800); do
  window=$(xdotool search --onlyvisible --name '^Quorvane Setup$' 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $window ]]; then
  echo "FAILED: no window titled 'Quorvane Setup' appeared"
  cat "$work/stderr"
  exit 1
fi
mkdir -p "$screenshots"
import -window "$window" "$screenshots/no-runtime-dialog.png"

# No: close the box without opening a browser.
xdotool key --window "$window" n
status=0
wait "$app_pid" || status=$?
app_pid=

failures=0
if [[ $status -ne 1 ]]; then
  echo "FAILED: exit status $status, expected 1"
  failures=$((failures + 1))
fi
expected="error while running Quorvane Setup: the Microsoft Edge WebView2 Runtime is not installed"
if ! grep -qF "$expected" "$work/stderr"; then
  echo "FAILED: the error stream lacks: $expected"
  cat "$work/stderr"
  failures=$((failures + 1))
fi
((failures == 0))
