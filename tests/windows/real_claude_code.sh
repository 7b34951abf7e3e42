#!/usr/bin/env bash
# The real Claude Code for Windows reads what quorvane-setup-dev.exe wrote: the version npm
# installs for Windows users (pinned in tests/windows/claude_code), started under Wine as its user
# starts it after `call configure_target` configured claude_cli, and again after
# `call unconfigure_target` gave the user's own settings back. What reached the local gateway and
# the user's own service is read from the services' request logs, never from the client's output.
# Both programs run in a network namespace with only the loopback interface (the services are
# started inside it), with a sandbox profile, telemetry and updates off and the test authority
# trusted through NODE_EXTRA_CA_CERTS. Every key contains "Zq9x"; it must never be shown.
# Usage (from scripts/windows-tests.sh, inside its prefix):
#   real_claude_code.sh DEV_EXE AUTHORITY_DIR PROCESS_PRNG_LIBRARY
set -euo pipefail
built_dev=$1
authority=$(cd "$2" && pwd)
process_prng=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
package_dir=$source_dir/tests/windows/claude_code
package=@anthropic-ai/claude-code-win32-x64

pinned=$(jq -r --arg p "$package" '.optionalDependencies[$p] // empty' "$package_dir/package.json")

if [[ -z ${QV_REAL_CLAUDE_OFFLINE:-} ]]; then
  # A missing or different client is a failure, never a skip.
  installed=$(jq -r '.version' "$package_dir/node_modules/$package/package.json" 2>/dev/null || true)
  if [[ -z $pinned || $installed != "$pinned" ]]; then
    echo "FAILED: $package ${pinned:-(not pinned)} is not installed (found ${installed:-nothing});" \
      "run scripts/install-deps.sh (it runs npm ci --os=win32 --cpu=x64 in $package_dir)"
    exit 1
  fi
  if [[ -z ${QV_WIN_TEST_SERVICES:-} ]]; then
    echo "real_claude_code: no local HTTPS services (scripts/windows-tests.sh names them)"
    exit 77
  fi
  QV_REAL_CLAUDE_OFFLINE=1 exec "$source_dir/tests/integration/support/without-network.sh" \
    bash "$0" "$@"
fi

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$wine")/wineserver
expected=$source_dir/tests/integration/real_clients
# Ends every Wine process of the prefix and waits for its server to exit. Wine makes a program's
# sockets in the prefix's server, so the server must start inside this namespace for the programs'
# connections to stay in it: one started outside is ended first. And a program's children outlive
# the `wine` command that started them, so this is also how a program past its limit is ended.
end_wine() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
}
end_wine
work=$(mktemp -d)
services_pid=
finish() {
  # Whatever Wine still runs here ends before its folders go.
  end_wine
  if [[ -n $services_pid ]]; then
    kill "$services_pid" 2>/dev/null || true
    wait "$services_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
expect_eq() { # WHAT ACTUAL EXPECTED
  [[ $2 == "$3" ]] || fail "$1: expected '$3', got '$2'"
}
# Wine shows the Unix root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The gateway, the local site serving the Claude document, and the user's own service (another
# endpoint the user had configured before us), all inside this namespace.
mkfifo "$work/services.ready"
"$QV_WIN_TEST_SERVICES" --cert "$authority/server.pem" --key "$authority/server.key" \
  --port 0 --port 0 --port 0 >"$work/services.ready" &
services_pid=$!
read -r -t 60 ready gateway_port site_port own_port <"$work/services.ready" || true
[[ ${ready:-} == ready ]] || {
  echo "real_claude_code: the local services did not start"
  exit 1
}
gateway="https://127.0.0.1:$gateway_port"
site="https://127.0.0.1:$site_port"
# By name: an address on the gateway's host would read as an earlier configuration of ours.
own="https://localhost:$own_port"

control() { # ORIGIN PATH [JSON]
  local body=${3:-'{}'}
  curl -sS --fail --cacert "$authority/ca.pem" -X POST "$1/_control/$2" \
    -H 'Content-Type: application/json' --data "$body" >/dev/null
}
# Both services forget what they saw and answer every turn with "ok".
answer_turns() {
  local origin
  for origin in "$gateway" "$own"; do
    control "$origin" reset
    control "$origin" script "$(jq -cn --rawfile m "$expected/messages-turn.sse" \
      '{method: "POST", path: "/v1/messages", times: 0, content_type: "text/event-stream", body: $m}')"
  done
}
requests() { # ORIGIN
  curl -sS --fail --cacert "$authority/ca.pem" "$1/_control/requests"
}
# What reached a service: each distinct [path, Authorization or x-api-key, model of the body].
traffic() { # ORIGIN
  requests "$1" | jq -c '
    [.[] | [.path, ([.headers[] | select(.[0] | ascii_downcase | . == "authorization" or
      . == "x-api-key") | .[1]] | first), ((.body | fromjson? | .model?) // null)]] | unique | .[]' |
    paste -sd' ' -
}

# The sandbox profile. Wine sets the profile's folders from the prefix's registry in the first
# process it starts, so a batch file sets them for the program it then runs, as a user's own
# Windows would.
home=$work/home
mkdir -p "$home/.claude" "$home/.local/bin" "$home/AppData/Roaming" "$work/local" "$work/tmp" \
  "$work/project"
sed -e "s|@OWN@|$own|g" "$expected/claude-user-settings.json" >"$home/.claude/settings.json"
cat >"$work/in-profile.cmd" <<EOF
@echo off
set "USERPROFILE=$(windows_path "$home")"
set "APPDATA=$(windows_path "$home/AppData/Roaming")"
set "LOCALAPPDATA=$(windows_path "$work/local")"
set "TEMP=$(windows_path "$work/tmp")"
set "TMP=$(windows_path "$work/tmp")"
cd /d "$(windows_path "$work/project")"
%*
exit /b %ERRORLEVEL%
EOF
# Where the native installer puts claude.exe, beside the ProcessPrng stand-in it needs under Wine.
claude="$home/.local/bin/claude.exe"
cp "$package_dir/node_modules/$package/claude.exe" "$claude"
cp "$process_prng" "$home/.local/bin/bcryptprimitives.dll"
cp "$built_dev" "$work/quorvane-setup-dev.exe"

# Runs a Windows program in the profile with nothing of this shell's environment but VARIABLES;
# its output goes to $work/out and $work/err and its status to `rc`.
run_in_profile() { # VARIABLES... -- PROGRAM ARGS...
  local -a variables=()
  while [[ $1 != -- ]]; do
    variables+=("$1")
    shift
  done
  shift
  local program
  program=$(windows_path "$1")
  shift
  rc=0
  env -i PATH=/usr/bin:/bin WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all ${DISPLAY:+DISPLAY="$DISPLAY"} \
    "${variables[@]}" timeout -k 5 180 "$wine" cmd /c "$(windows_path "$work/in-profile.cmd")" \
    "$program" "$@" >"$work/out" 2>"$work/err" || rc=$?
  if ((rc == 124 || rc == 137)); then
    end_wine
    fail "$program did not end within 180 s"
  fi
  if grep -q Zq9x "$work/out" "$work/err"; then fail "$program showed a key in clear"; fi
}
# `call COMMAND`, its JSON through stdin so no key shows in the process list.
call() { # COMMAND JSON
  run_in_profile QV_DEV_GATEWAY_URL="$gateway" QV_DEV_SITE_URL="$site" \
    -- "$work/quorvane-setup-dev.exe" call "$1" - <<<"$2"
}
# `claude -p` as its user starts it, telemetry and updates off.
run_claude() {
  run_in_profile NODE_EXTRA_CA_CERTS="$(windows_path "$authority/ca.pem")" DISABLE_AUTOUPDATER=1 \
    DISABLE_TELEMETRY=1 DISABLE_ERROR_REPORTING=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 \
    -- "$claude" -p "Reply with the word ok." </dev/null
}
expect_claude_ok() { # WHAT
  if [[ $rc != 0 || $(tr -d '\r' <"$work/out") != ok ]]; then
    fail "$1: claude.exe exited with $rc: $(tail -c 2000 "$work/out") $(tail -c 2000 "$work/err")"
  fi
}

key="sk-winZq9x-aaaa1111"
own_key=$(jq -r .env.ANTHROPIC_AUTH_TOKEN "$expected/claude-user-settings.json")

run_in_profile -- "$claude" --version </dev/null
expect_eq "claude.exe --version" "$(tr -d '\r' <"$work/out")" "$pinned (Claude Code)"

answer_turns
control "$site" reset
control "$site" script "$(jq -cn --arg b "$gateway" '{method: "GET", path: "/claude/config.json",
  times: 0, body_json: {baseUrl: $b, env: {ANTHROPIC_MODEL: "Opus 5.5 Wine",
  ANTHROPIC_SMALL_FAST_MODEL: "Sonnet 5.5 Wine"}}}')"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key\"}"
expect_eq "configure_target: exit status ($(tail -c 2000 "$work/out") $(tail -c 2000 "$work/err"))" "$rc" 0
run_claude
expect_claude_ok "configured"
expect_eq "configured: gateway traffic" "$(traffic "$gateway")" \
  "[\"/v1/messages\",\"Bearer $key\",\"Opus 5.5 Wine\"]"
expect_eq "configured: traffic to the user's own service" "$(traffic "$own")" ""

answer_turns
call unconfigure_target '{"id":"claude_cli"}'
expect_eq "unconfigure_target: exit status ($(tail -c 2000 "$work/out") $(tail -c 2000 "$work/err"))" "$rc" 0
run_claude
expect_claude_ok "unconfigured"
expect_eq "unconfigured: gateway traffic" "$(traffic "$gateway")" ""
expect_eq "unconfigured: traffic to the user's own service" "$(traffic "$own")" \
  "[\"/v1/messages\",\"Bearer $own_key\",\"own-model\"]"
if requests "$own" | grep -q "$key"; then fail "unconfigured: our key reached the user's service"; fi

if ((failures > 0)); then
  echo "real_claude_code: $failures failure(s)"
  exit 1
fi
echo "real_claude_code: all passed"
