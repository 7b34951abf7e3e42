#!/usr/bin/env bash
# The key store against a real Secret Service: a gnome-keyring of its own in a private D-Bus
# session (store, read back, replace, clear, clear when absent, concurrent use, the length limit),
# the entry as other Secret Service tools see it, and no Secret Service to talk to. Every key the
# test program uses contains "Zq9x"; that marker must never reach the output.
set -euo pipefail

program="${QV_BUILD_DIR:?}/tests/integration-programs/secret_service"
: "${QV_SOURCE_DIR:?}"
marker="Zq9x"

if [[ ${1:-} == --with-keyring ]]; then
  # A process of its own: the library is set up by the race itself.
  timeout 120 "$program" --gtest_filter='FirstUseOfTheSecretService.*'
  timeout 120 "$program" --gtest_filter='ReachableSecretService.*:LeaveKeyForOtherTools.*'

  # Other tools find the entry under the same service, account and label, exactly once.
  found=$(secret-tool lookup service "Quorvane Setup" account api-key || true)
  if [[ $found != "sk-test-${marker}-shared" ]]; then
    echo "secret-tool lookup service 'Quorvane Setup' account api-key does not give the stored key"
    exit 1
  fi
  listing=$(secret-tool search --all service "Quorvane Setup" account api-key 2>&1)
  labels=$(grep -c '^label = api-key\.Quorvane Setup$' <<<"$listing" || true)
  items=$(grep -c '^\[' <<<"$listing" || true)
  if [[ $labels != 1 || $items != 1 ]]; then
    echo "expected one item labelled 'api-key.Quorvane Setup', found $items items, $labels labelled so"
    exit 1
  fi
  secret-tool clear service "Quorvane Setup" account api-key
  exit 0
fi

for tool in dbus-run-session gnome-keyring-daemon secret-tool timeout; do
  command -v "$tool" >/dev/null || {
    echo "missing $tool (scripts/install-deps.sh installs it)"
    exit 1
  }
done
[[ -x $program ]] || {
  echo "missing $program"
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/output.log"
status=0

# Nothing a test starts may reach the desktop's own session, keyring or display.
mkdir -p "$work/home"
export HOME="$work/home"
unset GNOME_KEYRING_CONTROL DISPLAY WAYLAND_DISPLAY

run() {
  local title=$1
  shift
  echo "== $title" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "FAILED: $title" >>"$log"
    status=1
  fi
}

run "gnome-keyring in a private session" \
  "$QV_SOURCE_DIR/tests/integration/support/in-private-keyring.sh" bash "$0" --with-keyring

run "session bus address that leads nowhere" \
  env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" \
  timeout 120 "$program" --gtest_filter='UnreachableSecretService.*'

# A bus whose configuration has no service folders, so nothing can be activated on it.
cat >"$work/bare-bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
run "session bus without a Secret Service" \
  timeout 120 dbus-run-session --config-file="$work/bare-bus.conf" -- \
  "$program" --gtest_filter='UnreachableSecretService.*'

if grep -q "$marker" "$log"; then
  echo "FAILED: a key appeared in the output (the output is withheld)"
  exit 1
fi
cat "$log"
passed=$(grep -c '^\[  PASSED  \] [1-9]' "$log" || true)
if [[ $status == 0 && $passed != 4 ]]; then
  echo "FAILED: expected four test runs to pass, $passed did"
  status=1
fi
exit "$status"
