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
# Each Claude target over the user's own files: Claude Code's settings, or the desktop app's
# library with an entry of the user's applied.
cli_fixtures="$source_dir/tests/integration/claude_cli"
app_fixtures="$source_dir/tests/integration/claude_app"
user_profile() { # NAME TARGET
  begin_profile "$1" powershell.exe cmd npm winget xdg-open
  serve_document '{"baseUrl": "https://127.0.0.1:47803/", "env": {"ANTHROPIC_MODEL": "Opus 5.5"}}'
  library="$profile/local/Claude-3p/configLibrary"
  if [[ $2 == claude_cli ]]; then
    touched="$home/.claude/settings.json"
    restored="$cli_fixtures/user-restored.json"
    mkdir -p "$home/.claude"
    cp "$cli_fixtures/user-settings.json" "$touched"
  else
    touched="$library/_meta.json"
    restored="$app_fixtures/restored-index.json"
    mkdir -p "$library"
    cp "$app_fixtures/user-index.json" "$touched"
    cp "$app_fixtures/user-entry.json" "$library/user-1.json"
    cp "$app_fixtures/user-entry.json" "$library/user-2.json"
  fi
  cp "$touched" "$profile/user-file"
}
damage_state() { # HOW: as a power cut or a full disk leaves the file
  local size
  size=$(stat -c %s "$state")
  case $1 in
    "NUL tail") head -c 512 /dev/zero >>"$state" ;;
    "cut in half") truncate -s $((size / 2)) "$state" ;;
    "all NULs") head -c "$size" /dev/zero >"$state" ;;
    "an array") printf '[]' >"$state" ;;
  esac
}

# A damaged state file costs nothing: the copy kept after the last save still holds the record,
# so removal gives the user's values back, sets the damaged file aside and says where in its
# answer. Without that copy as well, the values come from the backup made right before the
# configuration and the answer says so; the damaged file is never overwritten, only set aside.
for target in claude_cli claude_app; do
  for damage in "NUL tail" "cut in half" "all NULs" "an array"; do
    for kept_copy in yes no; do
      user_profile "damaged state, $target, $damage, kept copy $kept_copy" "$target"
      call configure_target "{\"id\":\"$target\",\"apiKey\":\"$key_a\"}"
      expect_eq "configure" "$rc" 0
      first_backup=$(jq -r '.backups[0]' <<<"$out")
      damage_state "$damage"
      [[ $kept_copy == yes ]] || rm "$state.last-good"
      cp "$state" "$profile/damaged-state"
      call unconfigure_target "{\"id\":\"$target\"}"
      expect_eq "unconfigure" "$rc" 0
      expect_file "$touched" "$restored"
      if [[ $kept_copy == yes ]]; then
        aside=("$state".unreadable-*)
        expect_eq "set aside" "${#aside[@]}" 1
        expect_file "${aside[0]}" "$profile/damaged-state"
        expect_eq "changed, warnings" "$(jq -c '[.changed, .warnings]' <<<"$out")" \
          "$(jq -cn --arg a "${aside[0]}" '[true, ["O registro de valores anteriores estava ilegível e foi guardado à parte em " + $a]]')"
        expect_eq "record removed" "$(cat "$state")" "{}"
        continue
      fi
      expect_eq "changed, warnings" "$(jq -c '[.changed, .warnings]' <<<"$out")" \
        "$(jq -cn --arg b "$first_backup" '[true, ["O registro dos valores anteriores não pôde ser lido; eles foram recuperados da cópia de segurança " + $b]]')"
      expect_file "$state" "$profile/damaged-state"
      # The next configuration keeps the damaged file aside and says where (once per target).
      [[ $damage == "NUL tail" ]] || continue
      call configure_target "{\"id\":\"$target\"}"
      expect_eq "configure again" "$rc" 0
      aside=("$state".unreadable-*)
      expect_eq "set aside" "${#aside[@]}" 1
      expect_file "${aside[0]}" "$profile/damaged-state"
      grep -qF "guardado à parte em ${aside[0]}" "$profile/err" || fail "stderr does not say where"
      expect_eq "the answer says where" "$(jq -r '.warnings[-1]' <<<"$out")" \
        "O registro de valores anteriores estava ilegível e foi guardado à parte em ${aside[0]}"
      expect_eq "record kept" "$(jq -c "has(\"$target\")" "$state")" true
    done
  done
done

# Two configurations started in the same second, by two processes at once: the second backup
# takes a counter, and the first one still holds the user's file. A pair whose backups fell in two
# seconds proves nothing, so it is tried again (a few times at most).
for target in claude_cli claude_app; do
  for attempt in 1 2 3; do
    user_profile "two configurations in one second, $target" "$target"
    call store_api_key "{\"apiKey\":\"$key_a\"}"
    mapfile -d '' pair_env < <(profile_env)
    pair=()
    for n in 1 2; do
      env -i "${pair_env[@]}" "$timeout_program" 120 "$host" call configure_target - \
        <<<"{\"id\":\"$target\"}" >"$profile/out-$n" 2>"$profile/err-$n" &
      pair+=($!)
    done
    wait "${pair[@]}"
    mapfile -t made < <(cd "$(dirname "$touched")" && ls -1 | grep -F "$(basename "$touched").bak-" | sort)
    stamps=$(printf '%s\n' "${made[@]}" | sed 's/.*\.bak-\([0-9]\{8\}-[0-9]\{6\}\).*/\1/' | sort -u | wc -l)
    [[ ${#made[@]} -eq 2 && $stamps -eq 2 ]] || break
  done
  expect_eq "both configured" "$(jq -c '.backups | length' "$profile/out-1" "$profile/out-2" | paste -sd' ')" "1 1"
  expect_eq "backups" "${#made[@]}" 2
  expect_file "$(dirname "$touched")/${made[0]}" "$profile/user-file"
  [[ ${made[1]} == "${made[0]}-2" || $stamps -eq 2 ]] || fail "second backup ${made[1]}"
done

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
