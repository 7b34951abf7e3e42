#!/usr/bin/env bash
# Runs one Windows executable under Wine (64-bit), quietly. Uses WINEPREFIX when it is set (the
# test script makes a fresh one per run); otherwise a temporary prefix made for this call alone.
set -euo pipefail
wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
export WINEDEBUG=${WINEDEBUG:--all}
# Without its menu builder, booting a prefix leaves no menus or desktop entries in the user's home.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [[ -z ${WINEPREFIX:-} ]]; then
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qv-wine.XXXXXX")
  export WINEPREFIX
  trap '"$(dirname "$wine")/wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
  "$wine" wineboot --init >/dev/null 2>&1
fi
"$wine" "$@"
