#!/usr/bin/env bash
# Runs a command in a network namespace of its own where only the loopback interface exists:
# programs started inside reach services on 127.0.0.1 started inside, and nothing else (no DNS,
# no route out). For tests that run tools we do not control.
# Usage: without-network.sh COMMAND [ARGS...]
set -euo pipefail

if [[ -z ${QV_WITHOUT_NETWORK:-} ]]; then
  for tool in unshare ip; do
    command -v "$tool" >/dev/null || {
      echo "without-network: missing $tool (scripts/install-deps.sh installs it)" >&2
      exit 1
    }
  done
  unshare --net true 2>/dev/null || {
    echo "without-network: cannot make a network namespace (run as root)" >&2
    exit 1
  }
  QV_WITHOUT_NETWORK=1 exec unshare --net -- bash "$0" "$@"
fi

ip link set lo up
unset QV_WITHOUT_NETWORK
exec "$@"
