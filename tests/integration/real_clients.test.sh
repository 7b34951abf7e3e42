#!/usr/bin/env bash
# The real tools read what we write: Claude Code and the Codex CLI, at the versions pinned in
# package.json, started as their users start them after `quorvane-setup-dev call` configured or
# unconfigured them. What reached the local gateway (and the user's own service) is read from the
# services' request logs, never from the clients' output; only what an interactive Claude Code
# shows its user is read from its screen, in tmux. The clients run in a network namespace
# that has only the loopback interface, with a sandbox home, telemetry and updates off and the
# test authority trusted through each client's own certificate variable.
set -euo pipefail
clients="$QV_SOURCE_DIR/node_modules"
support="$QV_SOURCE_DIR/tests/integration/support"

if [[ -z ${QV_REAL_CLIENTS_OFFLINE:-} ]]; then
  # A missing or different client is a failure, never a skip.
  for package in @anthropic-ai/claude-code @openai/codex; do
    pinned=$(jq -r --arg p "$package" '.devDependencies[$p] // empty' "$QV_SOURCE_DIR/package.json")
    installed=$(jq -r '.version' "$clients/$package/package.json" 2>/dev/null || true)
    if [[ -z $pinned || $installed != "$pinned" ]]; then
      echo "FAILED: $package ${pinned:-(not in package.json)} is not installed" \
        "(found ${installed:-nothing}); run npm ci in $QV_SOURCE_DIR (./test does)"
      exit 1
    fi
  done
  QV_REAL_CLIENTS_OFFLINE=1 exec "$support/without-network.sh" bash "$0"
fi

source "$support/target-suite.sh"
expected="$source_dir/tests/integration/real_clients"
# The Codex targets are not offered by the Quorvane brand; the test-only host offers all four.
host="${QV_DEV_HOST_ALL_TARGETS:?}"

# The gateway and the user's own service (another endpoint the user had configured before us).
services_pid=
trap 'kill "$site_pid" $services_pid 2>/dev/null || true; wait' EXIT
start_services "$services" 2 20 "$work" || {
  echo "the gateway service did not start"
  exit 1
}
gateway="https://127.0.0.1:${service_ports[0]}"
# By name: an address on the gateway's host would read as an earlier configuration of ours.
own="https://localhost:${service_ports[1]}"
QV_DEV_GATEWAY_URL="$gateway"
QV_DEV_ENGINE_URL="$site"
pass_variables=(QV_DEV_GATEWAY_URL QV_DEV_ENGINE_URL)

# Both services forget what they saw and answer every turn, in both wire formats, with "ok".
answer_turns() {
  local origin
  for origin in "$gateway" "$own"; do
    service_control "$origin" reset
    service_control "$origin" script "$(jq -cn --rawfile m "$expected/messages-turn.sse" \
      --rawfile r "$expected/responses-turn.sse" '[
        {method: "POST", path: "/v1/messages", times: 0, content_type: "text/event-stream", body: $m},
        {method: "POST", path: "/v1/responses", times: 0, content_type: "text/event-stream", body: $r}]')"
  done
}
# What reached a service: each distinct [path, Authorization, model of the body], space separated.
traffic() { # ORIGIN
  curl -sS --fail --cacert "$authority/ca.pem" "$1/_control/requests" | jq -c '
    [.[] | [.path, ([.headers[] | select(.[0] | ascii_downcase == "authorization") | .[1]] | first),
      ((.body | fromjson? | .model?) // null)]] | unique | .[]' | paste -sd' ' -
}
expect_traffic() { # WHAT GATEWAY-EXPECTED OWN-EXPECTED
  expect_eq "$1: gateway traffic" "$(traffic "$gateway")" "$2"
  expect_eq "$1: traffic to the user's own service" "$(traffic "$own")" "$3"
}

# The clients see only what a user's fresh terminal would give them, plus what keeps them quiet
# and makes them trust the test authority. Their PATH: the pinned clients and node, and a
# sandbox's system programs, never a folder where the machine's own copies may be.
make_sandbox_programs "$work/clients-system-bin" node
client_path="$clients/.bin:$work/clients-system-bin"
client_status=0
run_client() { # VARIABLES... -- PROGRAM ARGS...
  local -a variables=()
  while [[ $1 != -- ]]; do
    variables+=("$1")
    shift
  done
  shift
  mkdir -p "$profile/project"
  set +e
  (cd "$profile/project" && env -i PATH="$client_path" HOME="$home" TMPDIR="$profile/tmp" \
    "${variables[@]}" "$timeout_program" -k 5 120 "$@" </dev/null >"$profile/client.out" 2>&1)
  client_status=$?
  set -e
}
run_claude() { # `claude -p` as its user starts it
  run_client NODE_EXTRA_CA_CERTS="$authority/ca.pem" DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 \
    DISABLE_ERROR_REPORTING=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 \
    -- "$clients/.bin/claude" -p "Reply with the word ok."
}
# `codex exec ARGS`, with the user's variables from the registry stand-in as Windows hands them
# to every new process.
run_codex() { # ARGS...
  local -a user_variables=()
  if [[ -f $registry ]]; then
    mapfile -t user_variables < <(jq -r '.HKEY_CURRENT_USER.Environment // {} | to_entries[] |
      "\(.key)=\(.value.data)"' "$registry")
  fi
  run_client CODEX_CA_CERTIFICATE="$authority/ca.pem" "${user_variables[@]}" \
    -- "$clients/.bin/codex" exec -c analytics.enabled=false --skip-git-repo-check "$@" \
    "Reply with the word ok."
}
expect_client_status() { # WHAT EXPECTED(0 or nonzero)
  if [[ $2 == 0 && $client_status != 0 ]] || [[ $2 != 0 && $client_status == 0 ]]; then
    fail "$1: the client exited with $client_status"
    tail -20 "$profile/client.out"
  fi
}

new_profile() { # NAME
  begin_profile "$1" powershell.exe cmd npm winget
  registry="$home/.quorvane-registry.json"
  answer_turns
}
with_own() { # FIXTURE DESTINATION: the fixture naming the user's own service
  mkdir -p "$(dirname "$2")"
  sed -e "s|@OWN@|$own|g" "$expected/$1" >"$2"
}

key="sk-live-Zq9x-aaaa1111"
own_key="sk-own-Zq9x-cccc3333"

# ---------------------------------------------------------------------------------------------
new_profile "Claude Code: configured, then given back the user's own values"
with_own claude-user-settings.json "$home/.claude/settings.json"
serve_document "$(jq -cn --arg b "$gateway" \
  '{baseUrl: $b, env: {ANTHROPIC_MODEL: "Opus 5.5", ANTHROPIC_SMALL_FAST_MODEL: "Sonnet 5.5"}}')"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key\"}"
expect_eq "configure" "$rc" 0
run_claude
expect_client_status "configured" 0
expect_traffic "configured" "[\"/v1/messages\",\"Bearer $key\",\"Opus 5.5\"]" ""
answer_turns
call unconfigure_target '{"id":"claude_cli"}'
expect_eq "unconfigure" "$rc" 0
run_claude
expect_client_status "unconfigured" 0
expect_traffic "unconfigured" "" "[\"/v1/messages\",\"Bearer $own_key\",\"own-model\"]"

# ---------------------------------------------------------------------------------------------
# Claude Code started as "Abrir" starts it: interactive, in a terminal in the project folder. Its
# first screens come in order, and with the gateway's model names mapped in "modelOverrides" the
# session starts without calling them unrecognised models.
tmux_socket="$work/tmux.sock"
screen() { tmux -S "$tmux_socket" capture-pane -p; }
shows() { # TEXT [TENTHS]: whether the screen shows TEXT within TENTHS tenths of a second
  for _ in $(seq "${2:-600}"); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
await_screen() { # TEXT: waits (a bound that only stops a hang) until the screen shows TEXT
  shows "$1" && return 0
  fail "the screen never showed \"$1\""
  screen | grep -v '^\s*$' | tail -20
  return 1
}
# Ends the terminal and its Claude Code, and waits until both are gone.
end_terminal() {
  local pids
  pids=$(tmux -S "$tmux_socket" display-message -p '#{pid} #{pane_pid}' 2>/dev/null || true)
  tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  for pid in $pids; do
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
}

new_profile "Claude Code, started interactively: its first screens, and no unrecognised model"
serve_document "$(jq -cn --arg b "$gateway" '{baseUrl: $b, env: {ANTHROPIC_MODEL: "Opus 5.5",
  ANTHROPIC_DEFAULT_OPUS_MODEL: "Opus 5.5", ANTHROPIC_DEFAULT_SONNET_MODEL: "Sonnet 5.5",
  ANTHROPIC_DEFAULT_HAIKU_MODEL: "Haiku"}}')"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key\"}"
expect_eq "configure" "$rc" 0
mkdir -p "$profile/project"
tmux -S "$tmux_socket" -f /dev/null new-session -d -x 150 -y 45 -c "$profile/project" \
  env -i PATH="$client_path" HOME="$home" TMPDIR="$profile/tmp" TERM=xterm-256color \
  NODE_EXTRA_CA_CERTS="$authority/ca.pem" DISABLE_AUTOUPDATER=1 DISABLE_TELEMETRY=1 \
  DISABLE_ERROR_REPORTING=1 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 "$clients/.bin/claude"
# The screens the app's strip names, answered as it tells the user to.
if await_screen "Choose the text style"; then
  tmux -S "$tmux_socket" send-keys Enter
  await_screen "Security notes" && tmux -S "$tmux_socket" send-keys Enter
  # The folder question may still be settling when the first keys arrive: they are sent again
  # until the answer took.
  if await_screen "Is this a project you created or one you trust?"; then
    for _ in $(seq 10); do
      shows "❯ Yes, I trust this folder" 1 || tmux -S "$tmux_socket" send-keys Down
      shows "❯ Yes, I trust this folder" 20 && tmux -S "$tmux_socket" send-keys Enter
      shows "auto mode on" 50 && break
    done
  fi
  # The session: its header names the model, and says nothing of one it does not recognise.
  if await_screen "auto mode on"; then
    screen | grep -q "isn't recognized\|doesn't recognize" &&
      fail "the session called a gateway model unrecognised: $(screen | grep "isn't recognized\|doesn't recognize")"
  fi
fi
end_terminal

# ---------------------------------------------------------------------------------------------
serve_codex_document() { # /codex/config.json for every request, naming the gateway
  site_control reset
  site_control script "$(jq -cn --arg b "$gateway/v1" '{method: "GET", path: "/codex/config.json",
    times: 0, body_json: {provider: "vantrel", baseUrl: $b, model: "gpt-6-luna",
    wireApi: "responses", envKey: "VANTREL_API_KEY"}}')"
}

# The user has a Codex setup of their own in config.toml, which the profile overrides.
new_profile "Codex CLI: the profile, then its removal"
serve_codex_document
with_own codex-user-config.toml "$home/.codex/config.toml"
cp "$expected/own-registry.json" "$registry"
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key\"}"
expect_eq "configure" "$rc" 0
# Codex finds a profile by its file name: NAME.config.toml.
profile_file=$(jq -r '.files[0]' <<<"$out")
profile_name=$(basename "$profile_file" .config.toml)
run_codex --profile "$profile_name"
expect_client_status "configured" 0
expect_traffic "configured" "[\"/v1/responses\",\"Bearer $key\",\"gpt-6-luna\"]" ""
answer_turns
call unconfigure_target '{"id":"codex_cli"}'
expect_eq "unconfigure" "$rc" 0
[[ ! -e $profile_file ]] || fail "the profile file is still there"
# Codex ignores a profile it cannot find and starts with config.toml alone.
run_codex --profile "$profile_name"
expect_client_status "removed" 0
expect_traffic "removed" "" "[\"/v1/responses\",\"Bearer $own_key\",\"own-model\"]"

new_profile "Codex app: its provider in config.toml, then the user's own again"
serve_codex_document
with_own codex-user-config.toml "$home/.codex/config.toml"
cp "$expected/own-registry.json" "$registry"
call configure_target "{\"id\":\"codex_app\",\"apiKey\":\"$key\"}"
expect_eq "configure" "$rc" 0
run_codex
expect_client_status "configured" 0
expect_traffic "configured" "[\"/v1/responses\",\"Bearer $key\",\"gpt-6-luna\"]" ""
answer_turns
call unconfigure_target '{"id":"codex_app"}'
expect_eq "unconfigure" "$rc" 0
run_codex
expect_client_status "removed" 0
expect_traffic "removed" "" "[\"/v1/responses\",\"Bearer $own_key\",\"own-model\"]"

end_suite real_clients
