#!/usr/bin/env bash
# The Claude Code target through quorvane-setup-dev.exe under Wine, as the Linux suite
# (tests/integration/claude_cli.test.sh) walks it, with its expected files: install through the
# script channel, detect, configure with the site's Claude document, check the key against the
# local gateway, open (PowerShell, Windows Terminal), close, unconfigure, uninstall through
# `cmd /C npm`, leftovers. What each program got is read as Windows gave it (the system's own
# parser), paths are the product's Windows paths, and one profile lies deeper than 260
# characters.
# Usage (from scripts/windows-tests.sh, inside its prefix): claude_cli.sh DEV_EXE SHIM_EXE AUTHORITY_DIR
set -euo pipefail
source "$(dirname "$0")/support.sh"
source "$source_dir/tests/integration/support/claude-cli-cases.sh"
# The key check goes to the local gateway service.
QV_DEV_GATEWAY_URL="$gateway"
pass_variables=(QV_DEV_GATEWAY_URL)

new_profile() { # NAME
  begin_profile "$1" npm.exe winget.exe
  settings="$home/.claude/settings.json"
  wsettings="$whome\\.claude\\settings.json"
  serve_document "$claude_document"
  # The prefix's registry is shared by every case: each starts with the user's Path as Windows
  # creates it.
  "$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$windows_apps" /f >/dev/null 2>&1
}
windows_apps='%USERPROFILE%\AppData\Local\Microsoft\WindowsApps'
# The user's saved Path in the prefix's registry: its type and text.
original_user_path=$(saved_user_path)
# ---------------------------------------------------------------------------------------------
new_profile "install through the official script, then already installed"
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["installed","Instalação concluída"]'
expect_eq "PowerShell's arguments as Windows parsed them" "$(windows_argv_of powershell.exe)" \
  '["-NoProfile","-NonInteractive","-ExecutionPolicy","Bypass","-Command","try{[Console]::OutputEncoding=[Text.UTF8Encoding]::new($false)}catch{};$ProgressPreference='"'"'SilentlyContinue'"'"';[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;irm https://127.0.0.1:47805/claude/install.ps1 | iex"]'
expect_eq "the installer's view of the machine" \
  "$(jq -c '[.console_window, .cwd != "", .env.USERPROFILE, .env.LOCALAPPDATA, .env.TEMP]' "$windows_calls")" \
  "$(jq -cn --arg h "$whome" --arg l "$wlocal" --arg t "$(win "$profile/tmp")" '[false, true, $h, $l, $t]')"
[[ -f $home/.local/bin/claude.exe && -d $home/.local/share/claude ]] || fail "native files missing"
expect_eq "install logs left in TEMP" "$(ls -A "$profile/tmp")" ""
call detect_target '{"id":"claude_cli"}'
expect_answer 0 '{"install":"installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"already_installed","warnings":[],"warning_details":[]}'
expect_eq "runs" "$(wc -l <"$windows_calls")" "1"

new_profile "install script failing: its own lines and the log in TEMP"
echo 'echo "iex : download interrupted"; echo "Falha na instalação: conexão perdida"; exit 1' \
  >"$profile/machine/scenario/install-script.sh"
call install_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" install_failed
log=$(ls "$profile/tmp")
expect_eq "the failure's detail" "$(jq -c .params.detail <<<"$out")" \
  "$(jq -cn --arg log "$(win "$profile/tmp")\\$log" '{code: "native.detail.installLog", params: {lines: "iex : download interrupted | Falha na instalação: conexão perdida", log: $log}}')"

# ---------------------------------------------------------------------------------------------
new_profile "configure without a settings file, check the key, detect, unconfigure"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"  $key_a \"}"
expect_answer 0 "{\"files\":[$(json "$wsettings")],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_file "$settings" "$(expected_with fresh-settings.json "$key_a")"
expect_file "$state" "$expected/fresh-state.json"
service_control "$gateway" reset
service_control "$gateway" script '{"method":"POST","path":"/v1/messages","status":200,"body_json":{"content":[]}}'
call key_status '{}'
expect_answer 0 "{\"status\":\"ok\",\"key_masked\":\"$masked_a\",\"http_status\":200}"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_cli"}'
backup=$(cd "$home/.claude" && ls -1 | grep '^settings\.json\.bak-')
expect_answer 0 "{\"changed\":true,\"files\":[$(json "$wsettings")],\"backups\":[$(json "$whome\\.claude\\$backup")],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "settings after unconfigure" "$(cat "$settings")" "{}"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
call clear_api_key '{}'

new_profile "a user's settings: configure twice, unconfigure gives back the earlier values"
mkdir -p "$home/.claude"
cp "$expected/user-settings.json" "$settings"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
backup=$(cd "$home/.claude" && ls -1 | grep '^settings\.json\.bak-')
expect_file "$home/.claude/$backup" "$expected/user-settings.json"
serve_document '{"baseUrl": "https://127.0.0.1:47803", "env": {"ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku"}}'
call store_api_key "{\"apiKey\":\"$key_b\"}"
call configure_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_file "$settings" "$(expected_with user-configured-twice.json "$key_b")"
expect_file "$state" "$expected/user-state-twice.json"
call unconfigure_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_file "$settings" "$expected/user-restored.json"
call clear_api_key '{}'

new_profile "another copy of the app holds the lock: configure waits, then refuses"
mkdir -p "$profile/local/Quorvane Setup"
cp "$shim" "$profile/qv-hold-lock.exe"
mkfifo "$profile/holder-input"
"$wine" "$profile/qv-hold-lock.exe" "$wlocal\\Quorvane Setup\\targets.lock" \
  <"$profile/holder-input" >"$profile/holder-output" 2>&1 &
holder_pid=$!
exec {holder_input}>"$profile/holder-input"
await_lines "$profile/holder-output" 1
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "refusal" "$rc $(jq -r .kind <<<"$out")" "1 io"
message=$(jq -r .message <<<"$out")
expect_eq "the refusal's words" "$message" \
  "Falha ao acessar o arquivo: $wlocal\\Quorvane Setup\\targets.lock (outra cópia do aplicativo está alterando os arquivos das ferramentas e não liberou esta trava em 15 s)"
[[ ! -e $settings ]] || fail "settings written while another copy held the lock"
exec {holder_input}>&-
wait "$holder_pid" || fail "the lock holder failed: $(cat "$profile/holder-output")"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status once released" "$rc" 0
call clear_api_key '{}'

# The whole path of the settings' backup is well over 260 characters.
long=$root/profiles/long
for part in "Pasta com um nome bem comprido número um" "Pasta com um nome bem comprido número dois" \
  "Pasta com um nome bem comprido número três" "Pasta com um nome bem comprido número quatro" \
  "Pasta com um nome bem comprido número cinco"; do
  long+="/$part"
done
profile_parent=$long new_profile "a profile deeper than the old path limit"
((${#wsettings} > 260)) || fail "the long profile is only ${#wsettings} characters deep"
mkdir -p "$home/.claude"
cp "$expected/user-settings.json" "$settings"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
expect_eq "backups" "$(backups_of "$settings")" 1
call detect_target '{"id":"claude_cli"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_eq "the user's values back" "$(jq -S . "$settings")" "$(jq -S . "$expected/user-settings.json")"
call clear_api_key '{}'

# ---------------------------------------------------------------------------------------------
new_profile "uninstall through cmd and npm: in use, then uninstalled"
mkdir -p "$home/.claude"
echo '{}' >"$home/.claude.json"
cp "$toolbox/catalogue" "$profile/machine/catalogue"
echo 'echo "npm ERR! code EBUSY" >&2; echo "npm ERR! resource busy or locked" >&2; exit 1' \
  >"$profile/machine/scenario/npm-uninstall.sh"
QV_TOOLBOX_STATE="$profile/machine" QV_TOOLBOX_STUB_EXE=$shim USERPROFILE=$home \
  QV_TOOLBOX_NPM_BIN="$profile/npm-bin" bash -c "source '$toolbox/lib.sh'; tb_install_files npm @anthropic-ai/claude-code"
leftovers="[$(json "$whome\\.claude"),$(json "$whome\\.claude.json")]"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 1 "{\"kind\":\"in_use\",\"message\":\"A ferramenta está em uso. Feche-a por completo e tente de novo\",\"leftovers\":$leftovers,\"code\":\"native.error.in_use\",\"params\":{}}"
# Through the system's cmd: npm receives exactly the words meant.
expect_eq "npm's arguments as Windows parsed them" "$(windows_argv_of npm.exe)" '["uninstall","-g","@anthropic-ai/claude-code"]'
rm "$profile/machine/scenario/npm-uninstall.sh"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":$leftovers}"
[[ ! -e $profile/npm-bin/claude.cmd ]] || fail "npm launcher still there"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"already_absent\",\"warnings\":[],\"warning_details\":[],\"leftovers\":$leftovers}"

new_profile "native install removed by the product itself"
call install_target '{"id":"claude_cli"}'
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"uninstalled","warnings":[],"warning_details":[],"leftovers":[]}'
[[ ! -e $home/.local/bin/claude.exe && ! -e $home/.local/share/claude ]] || fail "native files left"

# ---------------------------------------------------------------------------------------------
new_profile "open in PowerShell, in Windows Terminal, and not installed"
call open_target '{"id":"claude_cli"}'
expect_eq "kind" "$(jq -r .kind <<<"$out")" not_installed
call install_target '{"id":"claude_cli"}'
call open_target '{"id":"claude_cli"}'
expect_answer 0 '{"method":"power_shell"}'
mkdir -p "$profile/local/Microsoft/WindowsApps"
cp "$shim" "$profile/local/Microsoft/WindowsApps/wt.exe"
call open_target '{"id":"claude_cli"}'
expect_answer 0 '{"method":"windows_terminal"}'
# The terminals are not waited for by the product: wait until both have recorded what they run.
await_lines "$profile/machine/terminals.jsonl" 2
# Each terminal reloads Path from the registry; it reaches the tool the app found by its path.
expect_eq "terminals" "$(jq -c .reaches "$profile/machine/terminals.jsonl" | paste -sd' ' -)" \
  "$(json "$whome\\.local\\bin\\claude.exe") $(json "$whome\\.local\\bin\\claude.exe")"
expect_eq "the terminals' folder" "$(jq -r .cwd "$profile/machine/terminals.jsonl" | sort -u)" "$home"
expect_eq "wt arguments as Windows parsed them" "$(windows_argv_of wt.exe | jq -c '.[0:5]')" \
  "[\"-d\",$(json "$whome"),\"powershell.exe\",\"-NoExit\",\"-EncodedCommand\"]"
call close_target '{"id":"claude_cli"}'
expect_answer 1 '{"kind":"unsupported","message":"Esta operação só está disponível no Windows","code":"native.error.unsupported","params":{}}'

# ---------------------------------------------------------------------------------------------
new_profile "the installer leaves Path alone: the app puts its folder on the user's Path, and takes it back"
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
# reg.exe prints the profile's accented folder names in the Unix code page: the type from it, the
# text as a Windows program reads it (the terminal's call, below).
expect_eq "the user's Path, its type kept" "$(LC_ALL=C saved_user_path | cut -d' ' -f1)" REG_EXPAND_SZ
expect_eq "remembered" "$(jq -c .user_path "$state")" "{\"added\":[$(json "$whome\\.local\\bin")]}"
# Wine gives every process it starts from Linux the registry's Path, so this configure already
# sees the folder on its own PATH: no note for older terminals (the Linux suite shows it).
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "no note" "$(jq -c .warning_details <<<"$out")" '[]'
call open_target '{"id":"claude_cli"}'
await_lines "$profile/machine/terminals.jsonl" 1
expect_eq "the terminal" "$(jq -c .reaches "$profile/machine/terminals.jsonl")" "$(json "$whome\\.local\\bin\\claude.exe")"
expect_eq "the user's Path the terminal read" "$(jq -r 'select(.program == "powershell.exe") | .saved_path.user' "$windows_calls" | tail -1)" \
  "$whome\\AppData\\Local\\Microsoft\\WindowsApps;$whome\\.local\\bin"
call unconfigure_target '{"id":"claude_cli"}'
call uninstall_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_eq "the user's Path as it was" "$(saved_user_path)" "REG_EXPAND_SZ $windows_apps"
expect_eq "forgotten" "$(jq -c .user_path "$state")" null

new_profile "winget's Claude Code is found in winget's folders and removed with winget"
QV_TOOLBOX_STATE="$profile/machine" QV_TOOLBOX_STUB_EXE=$shim USERPROFILE=$home \
  LOCALAPPDATA="$profile/local" bash -c "source '$toolbox/lib.sh'; tb_install_files winget Anthropic.ClaudeCode"
call detect_target '{"id":"claude_cli"}'
expect_eq "installed" "$(jq -r .install <<<"$out")" installed
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"uninstalled","warnings":[],"warning_details":[],"leftovers":[]}'
expect_eq "winget's arguments as Windows parsed them" "$(windows_argv_of winget.exe | tail -1)" \
  '["uninstall","--id","Anthropic.ClaudeCode","-e","--silent","--accept-source-agreements"]'
[[ ! -e $profile/local/Microsoft/WinGet/Links/claude.exe ]] || fail "winget's link still there"

new_profile "open in the project folder the app made, never the home folder"
call install_target '{"id":"claude_cli"}'
mkdir -p "$profile/local/Microsoft/WindowsApps"
cp "$shim" "$profile/local/Microsoft/WindowsApps/wt.exe"
call open_target "{\"id\":\"claude_cli\",\"folder\":$(json "$whome")}"
expect_eq "the home folder refused" "$(jq -c '[.kind, .params.detail.code]' <<<"$out")" '["open_failed","native.detail.folderIsHome"]'
call make_project_folder '{"name":"Claude"}'
expect_answer 0 "{\"folder\":$(json "$whome\\Documents\\Claude")}"
[[ -d $home/Documents/Claude ]] || fail "the project folder was not made"
call open_target "{\"id\":\"claude_cli\",\"folder\":$(json "$whome\\Documents\\Claude")}"
expect_answer 0 '{"method":"windows_terminal"}'
await_lines "$profile/machine/terminals.jsonl" 1
expect_eq "the terminal's folder" "$(jq -r .cwd "$profile/machine/terminals.jsonl")" "$home/Documents/Claude"
expect_eq "wt's folder as Windows parsed it" "$(windows_argv_of wt.exe | jq -c '.[0:2]')" \
  "[\"-d\",$(json "$whome\\Documents\\Claude")]"
call project_folders '{}'
expect_eq "remembered" "$(jq -c '[.recent, .opened]' <<<"$out")" "[[$(json "$whome\\Documents\\Claude")],true]"

# The prefix's user Path as the journey found it: later suites share the prefix.
restore_user_path "$original_user_path"

end_suite windows.journey.claude_cli
