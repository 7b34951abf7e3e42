#!/usr/bin/env bash
# The Codex targets through the Windows developer host whose test-only brand offers all four
# targets, under Wine, as the Linux suite (tests/integration/codex.test.sh) walks them, with its
# expected files: the key in the per-user environment of the prefix's registry (HKCU\Environment)
# with the setting-change broadcast that tells running programs, npm upgrading a copy too old
# through `cmd /C`, the Store app through winget, the command-line tool through its script.
# Usage (from scripts/windows-tests.sh, inside its prefix): codex.sh DEV_EXE SHIM_EXE AUTHORITY_DIR
set -euo pipefail
source "$(dirname "$0")/support.sh"
source "$source_dir/tests/integration/support/codex-cases.sh"
QV_DEV_ENGINE_URL="$site"
pass_variables=(QV_DEV_ENGINE_URL)

new_profile() { # NAME
  begin_profile "$1" npm.exe winget.exe
  codex="$home/.codex"
  wcodex="$whome\\.codex"
  serve_codex_document vantrel https://127.0.0.1:47803/v1 VANTREL_API_KEY
}
variable() { # NAME: its value in the prefix's per-user environment, as on Linux, or null
  local line
  line=$("$wine" reg query 'HKCU\Environment' /v "$1" 2>/dev/null | sed 's/\r$//' | grep -E "^ +$1 +REG_" || true)
  [[ -n $line ]] || {
    echo null
    return
  }
  read -r _ type data <<<"$line"
  jq -cn --arg t "$type" --arg d "$data" '{type: $t, data: $d}'
}
backup_of() { # FILE: the name of its one backup, beside it
  (cd "$(dirname "$1")" && ls -1 | grep "^$(basename "$1")\.bak-[0-9]\{8\}-[0-9]\{6\}$")
}
npm_copy() { # VERSION: a codex.cmd launcher from npm answering that version
  QV_TOOLBOX_STATE="$profile/machine" QV_TOOLBOX_STUB_EXE=$shim USERPROFILE=$home \
    QV_TOOLBOX_NPM_BIN="$profile/npm-bin" bash -c "source '$toolbox/lib.sh'; tb_install_files npm @openai/codex"
  echo "echo 'codex-cli $1'; exit 0" >"$profile/machine/scenario/tool-codex.cmd.sh"
}
# Starts a program that waits for the setting-change broadcast; `await_broadcast` waits for it.
listen_for_broadcast() {
  broadcasts="$profile/broadcasts"
  cp "$shim" "$profile/qv-await-setting-change.exe"
  "$wine" "$profile/qv-await-setting-change.exe" "$(win "$broadcasts")" >/dev/null 2>&1 &
  listener_pid=$!
  await_lines "$broadcasts" 1
}
await_broadcast() {
  local status=0
  wait "$listener_pid" || status=$?
  expect_eq "the broadcast heard" "$status $(tail -1 "$broadcasts")" "0 Environment"
}

kept="A variável VANTREL_API_KEY foi mantida porque outro alvo ainda a usa"

# ---------------------------------------------------------------------------------------------
new_profile "a document naming provider acme: the key in the registry, broadcast"
serve_codex_document acme https://127.0.0.1:47803/v1/ ACME_API_KEY
listen_for_broadcast
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key_a\"}"
expect_answer 0 "{\"files\":[$(json "$wcodex\\acme.config.toml")],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_file "$codex/acme.config.toml" "$expected/acme.config.toml"
expect_eq "variable" "$(variable ACME_API_KEY)" "{\"type\":\"REG_SZ\",\"data\":\"$key_a\"}"
await_broadcast
# Detection keeps to the fixed profile name.
call detect_target '{"id":"codex_cli"}'
expect_answer 0 '{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'

# ---------------------------------------------------------------------------------------------
new_profile "Codex 0.133.9 from npm is upgraded to 0.134.0 first"
npm_copy 0.133.9
echo "echo \"echo 'codex-cli 0.134.0'; exit 0\" >\"\$TB_STATE/scenario/tool-codex.cmd.sh\"" \
  >"$profile/machine/scenario/npm-install.sh"
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key_a\"}"
expect_answer 0 "{\"files\":[$(json "$wcodex\\vantrel.config.toml")],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["configuring",""] ["installing","Atualizando o Codex CLI"] ["configured",""]'
# Through the system's cmd, the launcher and npm get exactly the words meant.
expect_eq "programs run as Windows parsed them" \
  "$(jq -c '[.program, .argv]' "$windows_calls" | paste -sd' ' -)" \
  '["codex.cmd",["--version"]] ["npm.exe",["install","-g","@openai/codex@latest"]] ["codex.cmd",["--version"]]'
expect_file "$codex/vantrel.config.toml" "$expected/builtin.config.toml"
call detect_target '{"id":"codex_cli"}'
expect_answer 0 "{\"install\":\"installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"codex_cli"}'
expect_eq "exit status" "$rc" 0

# ---------------------------------------------------------------------------------------------
new_profile "the app: a comment and unrelated tables survive configure and unconfigure"
mkdir -p "$codex"
cp "$expected/user-config.toml" "$codex/config.toml"
call configure_target "{\"id\":\"codex_app\",\"apiKey\":\"$key_a\"}"
backup=$(backup_of "$codex/config.toml")
expect_answer 0 "{\"files\":[$(json "$wcodex\\config.toml")],\"backups\":[$(json "$wcodex\\$backup")],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_file "$codex/config.toml" "$expected/user-config-configured.toml"
expect_file "$codex/$backup" "$expected/user-config.toml"
expect_file "$state" "$expected/user-state.json"
# The command-line profile shares the variable: removing it keeps the variable for the app.
call configure_target '{"id":"codex_cli"}'
call unconfigure_target '{"id":"codex_cli"}'
expect_eq "cli removal" "$(jq -c '[.changed, .warnings]' <<<"$out")" "[true,[\"$kept\"]]"
expect_eq "variable kept" "$(variable VANTREL_API_KEY)" "{\"type\":\"REG_SZ\",\"data\":\"$key_a\"}"
rm "$codex"/config.toml.bak-*
call unconfigure_target '{"id":"codex_app"}'
expect_eq "exit status" "$rc" 0
expect_file "$codex/config.toml" "$expected/user-config.toml"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
expect_eq "variable deleted" "$(variable VANTREL_API_KEY)" null
call clear_api_key '{}'

# ---------------------------------------------------------------------------------------------
new_profile "the app: a damaged state file still gives the user's selection back"
mkdir -p "$codex"
cp "$expected/user-config.toml" "$codex/config.toml"
call configure_target "{\"id\":\"codex_app\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
printf '\0\0\0\0' >>"$state"
call unconfigure_target '{"id":"codex_app"}'
expect_eq "exit status" "$rc" 0
expect_file "$codex/config.toml" "$expected/user-config.toml"
# The damaged bytes were set aside, and the answer says where.
aside=$(cd "$(dirname "$state")" && ls -1 | grep '^state\.json\.unreadable-')
expect_eq "the answer's warning" "$(jq -r '.warnings[0]' <<<"$out")" \
  "O registro de valores anteriores estava ilegível e foi guardado à parte em $wlocal\\Quorvane Setup\\$aside"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
call clear_api_key '{}'

# ---------------------------------------------------------------------------------------------
new_profile "the app from the Store: install, open, uninstall"
call install_target '{"id":"codex_app"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "winget install as Windows parsed it" "$(windows_argv_of winget.exe | tail -1)" \
  '["install","--id","9PLM9XGG6VKS","-s","msstore","--accept-package-agreements","--accept-source-agreements"]'
call open_target '{"id":"codex_app"}'
expect_answer 0 '{"method":"shell_app"}'
expect_eq "started" "$(cat "$profile/machine/started.txt")" 'app OpenAI.Codex_2p2nqsd0c76g0!App'
call uninstall_target '{"id":"codex_app"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[]}"

# ---------------------------------------------------------------------------------------------
new_profile "the command-line tool: install, open, uninstall"
echo "echo 'codex-cli 0.134.0'; exit 0" >"$profile/machine/scenario/tool-codex.exe.sh"
call install_target '{"id":"codex_cli"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
[[ -f $profile/local/Programs/OpenAI/Codex/bin/codex.exe ]] || fail "codex.exe missing"
call open_target '{"id":"codex_cli"}'
expect_answer 0 '{"method":"power_shell"}'
await_lines "$profile/machine/terminals.jsonl" 1
expect_eq "terminal" "$(jq -c . "$profile/machine/terminals.jsonl")" \
  "$(jq -cn --arg h "$home" '{cwd: $h, command: "codex --profile vantrel"}')"
call uninstall_target '{"id":"codex_cli"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[]}"
call restart_target '{"id":"codex_cli"}'
expect_answer 1 '{"kind":"unsupported","message":"Esta operação só está disponível no Windows","code":"native.error.unsupported","params":{}}'

end_suite windows.journey.codex
