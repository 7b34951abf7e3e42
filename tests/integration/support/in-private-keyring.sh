#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: a private D-Bus session with a fresh, unlocked
# gnome-keyring whose files live in a temporary folder (an old login keyring would ask for a
# password; a shared runtime folder would join another test's daemon). The command keeps its own
# HOME; the keyring goes away with the session, and the keyring folder only once every process the
# session started (the keyring daemon, which leaves the session, included) has ended.
# Usage: in-private-keyring.sh COMMAND [ARGS...]   (QV_PRIVATE_KEYRING_TIMEOUT: seconds, 1800)
set -euo pipefail

if [[ -z ${QV_PRIVATE_KEYRING_DIR:-} ]]; then
  for tool in dbus-run-session gnome-keyring-daemon timeout; do
    command -v "$tool" >/dev/null || {
      echo "in-private-keyring: missing $tool (scripts/install-deps.sh installs it)" >&2
      exit 1
    }
  done
  source "$(dirname "$0")/processes.sh"
  qv_mark_processes
  keyring_dir=$(mktemp -d)
  trap 'qv_end_marked "$QV_OWN_MARK" "the private keyring session" || true; rm -rf "$keyring_dir"' EXIT
  status=0
  # QV_PRIVATE_KEYRING_TIMEOUT=0 (the demo) runs without a limit, and without `timeout`, whose own
  # process group would keep the terminal's Ctrl-C from reaching the command.
  limit=${QV_PRIVATE_KEYRING_TIMEOUT:-1800}
  limiter=(timeout "$limit")
  [[ $limit == 0 ]] && limiter=()
  # The session's bus starts services on demand (accessibility, dconf) with its own environment:
  # they get folders of the session's own, so nothing lands in the caller's home. The command
  # gets the caller's folders back below.
  mkdir -p "$keyring_dir/session"
  caller=()
  for name in HOME XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME; do
    [[ -n ${!name+x} ]] && caller+=("QV_CALLER_$name=${!name}")
  done
  env -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME "${caller[@]}" HOME="$keyring_dir/session" \
    QV_PRIVATE_KEYRING_DIR="$keyring_dir" "${limiter[@]}" dbus-run-session -- bash "$0" "$@" || status=$?
  exit "$status"
fi

mkdir -p "$QV_PRIVATE_KEYRING_DIR/home" "$QV_PRIVATE_KEYRING_DIR/runtime"
chmod 700 "$QV_PRIVATE_KEYRING_DIR/runtime"
# The password only unlocks this throwaway keyring; an empty one would leave it locked.
eval "$(printf 'test-only-password' |
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u GNOME_KEYRING_CONTROL \
    HOME="$QV_PRIVATE_KEYRING_DIR/home" XDG_RUNTIME_DIR="$QV_PRIVATE_KEYRING_DIR/runtime" \
    gnome-keyring-daemon --unlock --daemonize --components=secrets)"
export GNOME_KEYRING_CONTROL
unset QV_PRIVATE_KEYRING_DIR
for name in HOME XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME; do
  saved="QV_CALLER_$name"
  if [[ -n ${!saved+x} ]]; then export "$name=${!saved}"; else unset "$name"; fi
  unset "$saved"
done
exec "$@"
