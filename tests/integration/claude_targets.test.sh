#!/usr/bin/env bash
# Both Claude targets together, as the page drives them: signing out with and without removing
# the configuration from the tools (one removal failing), and commands for both targets running at
# the same time as long installs through the developer host's `serve`, the way the window runs
# them. Files are compared byte for byte afterwards.
set -euo pipefail
source "$QV_SOURCE_DIR/tests/integration/support/target-suite.sh"

key_a="sk-live-Zq9x-aaaa1111"
user_settings='{
  "model": "opus",
  "env": {
    "ANTHROPIC_MODEL": "mine"
  }
}'

new_profile() { # NAME
  begin_profile "$1" powershell.exe cmd npm winget xdg-open
  settings="$home/.claude/settings.json"
  index="$profile/local/Claude-3p/configLibrary/_meta.json"
  serve_document '{"baseUrl": "https://127.0.0.1:47803/", "env": {"ANTHROPIC_MODEL": "Opus 5.5"}}'
  mkdir -p "$home/.claude"
  printf '%s\n' "$user_settings" >"$settings"
  cp "$settings" "$profile/user-settings.json"
}

configure_both() {
  call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
  expect_eq "configure claude_cli" "$rc" 0
  call configure_target '{"id":"claude_app"}'
  expect_eq "configure claude_app" "$rc" 0
  cp "$settings" "$profile/configured-settings.json"
  cp "$index" "$profile/configured-index.json"
}

# ---------------------------------------------------------------------------------------------
new_profile "sign out keeping the tools as they are"
configure_both
call sign_out '{"removeFromTargets":false}'
expect_answer 0 '{"key_removed":true,"targets":[]}'
expect_file "$settings" "$profile/configured-settings.json"
expect_file "$index" "$profile/configured-index.json"
call stored_api_key '{}'
expect_answer 0 'null'
call sign_out '{"removeFromTargets":false}'
expect_answer 0 '{"key_removed":false,"targets":[]}'

new_profile "sign out removing from every tool, one removal failing"
configure_both
# The app's index turned unreadable in between: its removal fails, the other one still runs.
printf 'not json' >"$index"
call sign_out '{"removeFromTargets":true}'
expect_eq "exit status" "$rc" 0
expect_eq "key removed" "$(jq -c .key_removed <<<"$out")" true
expect_eq "targets in order" "$(jq -c '[.targets[].target]' <<<"$out")" '["claude_cli","claude_app"]'
expect_eq "claude_cli removed" "$(jq -c '.targets[0] | [.report.changed, .error]' <<<"$out")" \
  '[true,null]'
expect_eq "claude_app failed" "$(jq -c '.targets[1] | [.report, .error.kind]' <<<"$out")" \
  '[null,"invalid_existing"]'
expect_file "$settings" "$profile/user-settings.json"
expect_eq "unreadable index untouched" "$(cat "$index")" "not json"
call stored_api_key '{}'
expect_answer 0 'null'

# ---------------------------------------------------------------------------------------------
# One process serving many requests, as the window does: two installs held open by the simulated
# machine while detections and configurations of both targets come and go.
new_profile "both targets answer while both installs run"
call store_api_key "{\"apiKey\":\"$key_a\"}"
# The app applies an entry of the user's, so its configuration has a record to keep too.
app_fixtures="$source_dir/tests/integration/claude_app"
mkdir -p "$(dirname "$index")"
cp "$app_fixtures/user-index.json" "$index"
cp "$app_fixtures/user-entry.json" "$(dirname "$index")/user-1.json"
cp "$app_fixtures/user-entry.json" "$(dirname "$index")/user-2.json"
release="$profile/machine/release"
hold="for _ in \$(seq 1200); do [[ -e '$release' ]] && break; sleep 0.05; done"
echo "$hold" >"$profile/machine/scenario/install-script.sh"
echo "$hold" >"$profile/machine/scenario/winget-install.sh"

mapfile -d '' serve_env < <(profile_env)
coproc SERVE { exec env -i "${serve_env[@]}" "$host" serve 2>"$profile/serve.err"; }
serve_pid=$SERVE_PID
trap 'touch "$release"; kill "$serve_pid" "$site_pid" 2>/dev/null || true' EXIT
read -r -t 20 address <&"${SERVE[0]}" || {
  fail "serve printed no address"
  end_suite claude_targets
}
secret=${address##*secret=}
origin=${address%%/?secret=*}
ipc() { # COMMAND ARGS-JSON
  curl -sS --max-time 120 -X POST "$origin/ipc" -H "X-Quorvane-Secret: $secret" \
    -H 'Content-Type: application/json' \
    --data "$(jq -cn --arg c "$1" --argjson a "$2" '{kind: "invoke", command: $c, args: $a}')"
}

ipc install_target '{"id":"claude_cli"}' >"$profile/install-cli.json" &
install_cli=$!
ipc install_target '{"id":"claude_app"}' >"$profile/install-app.json" &
install_app=$!
# Both installs are running once the simulated machine has seen both programs started.
for _ in $(seq 600); do
  [[ $(calls_of powershell.exe | grep -c 'install.ps1') -ge 1 &&
    $(calls_of winget | grep -c '"install"') -ge 1 ]] && break
  sleep 0.05
done

ipc detect_target '{"id":"claude_cli"}' >"$profile/detect-cli.json" &
detect_cli=$!
ipc detect_target '{"id":"claude_app"}' >"$profile/detect-app.json" &
detect_app=$!
wait "$detect_cli" "$detect_app"
expect_eq "detect claude_cli" "$(cat "$profile/detect-cli.json")" \
  '{"ok":{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}}'
expect_eq "detect claude_app" "$(cat "$profile/detect-app.json")" \
  '{"ok":{"install":"not_installed","configuration":"other","disk_key_masked":null,"incomplete_reason":null}}'

ipc configure_target '{"id":"claude_cli"}' >"$profile/configure-cli.json" &
configure_cli=$!
ipc configure_target '{"id":"claude_app"}' >"$profile/configure-app.json" &
configure_app=$!
wait "$configure_cli" "$configure_app"
expect_eq "configure claude_cli" "$(jq -c '.ok.files' "$profile/configure-cli.json")" \
  "[\"$settings\"]"
expect_eq "configure claude_app" "$(jq -c '.ok | has("files")' "$profile/configure-app.json")" true
# Both records were kept in the one state file.
expect_eq "state records" "$(jq -c 'keys' "$state")" '["claude_app","claude_cli"]'
expect_eq "installs still running" "$(cat "$profile/install-cli.json" "$profile/install-app.json")" ""

touch "$release"
wait "$install_cli" "$install_app"
expect_eq "install claude_cli" "$(cat "$profile/install-cli.json")" \
  '{"ok":{"status":"installed","warnings":[],"warning_details":[]}}'
expect_eq "install claude_app" "$(cat "$profile/install-app.json")" \
  '{"ok":{"status":"installed","warnings":[],"warning_details":[]}}'
if grep -q 'Zq9x' "$profile/serve.err"; then fail "a key reached stderr"; fi

end_suite claude_targets
