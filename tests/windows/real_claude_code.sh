#!/usr/bin/env bash
# The real Claude Code for Windows reads what quorvane-setup-dev.exe wrote: the version npm
# installs for Windows users (pinned in tests/windows/claude_code), started under Wine as its user
# starts it after `call configure_target` configured claude_cli, and again after
# `call unconfigure_target` gave the user's own settings back (or left none). What reached the local gateway and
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

source "$source_dir/tests/windows/wine.sh"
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
# Configure puts Claude Code's folder on the user's Path; the suites after this one share the prefix.
original_user_path=$(saved_user_path)
finish() {
  restore_user_path "$original_user_path"
  # Whatever Wine still runs here ends before its folders go.
  end_wine
  if [[ -n $services_pid ]]; then
    kill "$services_pid" 2>/dev/null || true
    wait "$services_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

source "$source_dir/tests/integration/support/expectations.sh"

# The gateway, the local site serving the Claude document, and the user's own service (another
# endpoint the user had configured before us), all inside this namespace.
source "$source_dir/tests/integration/support/services-control.sh"
start_services "$QV_WIN_TEST_SERVICES" 3 60 "$work" || {
  echo "real_claude_code: the local services did not start"
  exit 1
}
gateway="https://127.0.0.1:${service_ports[0]}"
site="https://127.0.0.1:${service_ports[1]}"
# By name: an address on the gateway's host would read as an earlier configuration of ours.
own="https://localhost:${service_ports[2]}"
# Both services forget what they saw and answer every turn with "ok".
answer_turns() {
  local origin
  for origin in "$gateway" "$own"; do
    service_control "$origin" reset
    service_control "$origin" script "$(jq -cn --rawfile m "$expected/messages-turn.sse" \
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

# claude.exe as npm gives it, beside the ProcessPrng stand-in it needs under Wine; each profile
# links to them.
cp "$package_dir/node_modules/$package/claude.exe" "$work/claude.exe"
cp "$process_prng" "$work/bcryptprimitives.dll"
cp "$built_dev" "$work/quorvane-setup-dev.exe"

# A fresh sandbox profile, with claude.exe where the native installer puts it. Wine sets the
# profile's folders from the prefix's registry in the first process it starts, so a batch file
# sets them for the program it then runs, as a user's own Windows would.
new_profile() { # NAME
  case_name=$1
  profile=$work/profiles/$(tr -c 'a-z0-9\n' '-' <<<"$1")
  home=$profile/home
  mkdir -p "$home/.claude" "$home/.local/bin" "$home/AppData/Roaming" "$profile/local" \
    "$profile/tmp" "$profile/project"
  cat >"$profile/in-profile.cmd" <<EOF
@echo off
set "USERPROFILE=$(win "$home")"
set "APPDATA=$(win "$home/AppData/Roaming")"
set "LOCALAPPDATA=$(win "$profile/local")"
set "TEMP=$(win "$profile/tmp")"
set "TMP=$(win "$profile/tmp")"
cd /d "$(win "$profile/project")"
%*
exit /b %ERRORLEVEL%
EOF
  claude=$home/.local/bin/claude.exe
  ln "$work/claude.exe" "$claude"
  ln "$work/bcryptprimitives.dll" "$home/.local/bin/bcryptprimitives.dll"
  answer_turns
}

# Runs a Windows program in the profile with nothing of this shell's environment but VARIABLES;
# its output goes to $profile/out and $profile/err and its status to `rc`.
run_in_profile() { # VARIABLES... -- PROGRAM ARGS...
  local -a variables=()
  while [[ $1 != -- ]]; do
    variables+=("$1")
    shift
  done
  shift
  local program
  program=$(win "$1")
  shift
  rc=0
  env -i PATH=/usr/bin:/bin WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all ${DISPLAY:+DISPLAY="$DISPLAY"} \
    ${WINEDLLOVERRIDES:+WINEDLLOVERRIDES="$WINEDLLOVERRIDES"} \
    "${variables[@]}" timeout -k 5 180 "$wine" cmd /c "$(win "$profile/in-profile.cmd")" \
    "$program" "$@" >"$profile/out" 2>"$profile/err" || rc=$?
  if ((rc == 124 || rc == 137)); then
    end_wine
    fail "$program did not end within 180 s"
  fi
  if grep -q Zq9x "$profile/out" "$profile/err"; then fail "$program showed a key in clear"; fi
}
# What the last program printed, for failure messages.
printed() { tail -c 2000 "$profile/out" "$profile/err"; }
# `call COMMAND`, its JSON through stdin so no key shows in the process list.
call() { # COMMAND JSON
  run_in_profile QV_DEV_GATEWAY_URL="$gateway" QV_DEV_SITE_URL="$site" \
    -- "$work/quorvane-setup-dev.exe" call "$1" - <<<"$2"
  [[ $rc == 0 ]] || fail "$1 exited with $rc: $(printed)"
}
# `claude -p` as its user starts it, telemetry and updates off; then its status and the first
# line of its answer.
run_claude() { # WHAT EXPECTED-STATUS EXPECTED-ANSWER
  run_in_profile NODE_EXTRA_CA_CERTS="$(win "$authority/ca.pem")" DISABLE_AUTOUPDATER=1 \
    DISABLE_TELEMETRY=1 DISABLE_ERROR_REPORTING=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 \
    -- "$claude" -p "Reply with the word ok." </dev/null
  if [[ $rc != "$2" || $(head -1 "$profile/out" | tr -d '\r') != "$3" ]]; then
    fail "$1: claude.exe exited with $rc, expected $2 and '$3': $(printed)"
  fi
}
expect_traffic() { # WHAT GATEWAY-EXPECTED OWN-EXPECTED
  expect_eq "$1: gateway traffic" "$(traffic "$gateway")" "$2"
  expect_eq "$1: traffic to the user's own service" "$(traffic "$own")" "$3"
}

key="sk-winZq9x-aaaa1111"
own_key=$(jq -r .env.ANTHROPIC_AUTH_TOKEN "$expected/claude-user-settings.json")
service_control "$site" script "$(jq -cn --arg b "$gateway" '{method: "GET", path: "/claude/config.json",
  times: 0, body_json: {baseUrl: $b, env: {ANTHROPIC_MODEL: "Opus 5.5 Wine",
  ANTHROPIC_SMALL_FAST_MODEL: "Sonnet 5.5 Wine"}}}')"

new_profile "the pinned version"
run_in_profile -- "$claude" --version </dev/null
expect_eq "claude.exe --version" "$(tr -d '\r' <"$profile/out")" "$pinned (Claude Code)"

# Configured, then removed: a user who had a service of their own in settings.json gets it back;
# one who had nothing is left with no credentials at all.
check_removal() { # NAME USER-SETTINGS|"" REMOVED-STATUS REMOVED-ANSWER OWN-TRAFFIC-AFTER
  new_profile "$1"
  [[ -z $2 ]] || sed -e "s|@OWN@|$own|g" "$expected/$2" >"$home/.claude/settings.json"
  call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key\"}"
  run_claude "configured" 0 ok
  expect_traffic "configured" "[\"/v1/messages\",\"Bearer $key\",\"Opus 5.5 Wine\"]" ""
  answer_turns
  call unconfigure_target '{"id":"claude_cli"}'
  run_claude "removed" "$3" "$4"
  expect_traffic "removed" "" "$5"
  if requests "$own" | grep -q "$key"; then fail "removed: our key reached the user's service"; fi
}
check_removal "the user's own service" claude-user-settings.json 0 ok \
  "[\"/v1/messages\",\"Bearer $own_key\",\"own-model\"]"
check_removal "no settings of the user's" "" 1 "Not logged in · Please run /login" ""

if ((failures > 0)); then
  echo "real_claude_code: $failures failure(s)"
  exit 1
fi
echo "real_claude_code: all passed"
