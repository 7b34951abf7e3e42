#!/usr/bin/env bash
# The Claude Code target end to end through `quorvane-setup-dev call`, as the page drives it: a
# sandbox profile, the simulated Windows toolbox on PATH, the local site serving the Claude
# document, and a private Secret Service for the stored key. Written files are compared byte for
# byte, the toolbox's log shows the exact programs and arguments, and the progress events on
# stderr are compared in order. Every key contains "Zq9x"; it must never reach stderr in clear.
set -euo pipefail
source "$QV_SOURCE_DIR/tests/integration/support/target-suite.sh"
source "$source_dir/tests/integration/support/claude-cli-cases.sh"
pass_variables=(ANTHROPIC_API_KEY)

# Every case: the toolbox's programs except Windows Terminal unless the case adds it, and the
# Claude document served.
new_profile() { # NAME
  begin_profile "$1" powershell.exe cmd npm
  settings="$home/.claude/settings.json"
  serve_document "$claude_document"
}

# ---------------------------------------------------------------------------------------------
new_profile "install through the official script, then already installed"
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["installed","Instalação concluída"]'
expect_eq "programs run" "$(calls_of powershell.exe)" \
  '["-NoProfile","-NonInteractive","-ExecutionPolicy","Bypass","-Command","try{[Console]::OutputEncoding=[Text.UTF8Encoding]::new($false)}catch{};$ProgressPreference='"'"'SilentlyContinue'"'"';[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;irm https://127.0.0.1:47805/claude/install.ps1 | iex"]'
[[ -x $home/.local/bin/claude.exe && -d $home/.local/share/claude ]] || fail "native files missing"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 '{"install":"installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"already_installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installed","Instalação concluída"]'
expect_eq "runs" "$(wc -l <"$calls")" "1"

new_profile "the installer leaves Path alone: the app puts its folder on the user's Path, and takes it back"
# The user's own Path, as Windows creates it.
user_path='{"type":"REG_EXPAND_SZ","data":"%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps"}'
echo "{\"HKEY_CURRENT_USER\": {\"Environment\": {\"Path\": $user_path}}}" >"$home/.quorvane-registry.json"
saved_path() { jq -c '.HKEY_CURRENT_USER.Environment.Path' "$home/.quorvane-registry.json"; }
# A terminal the user opens: PowerShell with the saved Path, running the bare command.
new_terminal() {
  local script
  script="\$env:Path=[Environment]::GetEnvironmentVariable('Path','Machine')+';'+[Environment]::GetEnvironmentVariable('Path','User'); claude"
  env -i PATH="$profile/bin" HOME="$home" USERPROFILE="$home" LOCALAPPDATA="$profile/local" \
    QV_TOOLBOX_STATE="$profile/machine" "$profile/bin/powershell.exe" -NoExit -EncodedCommand \
    "$(printf '%s' "$script" | iconv -t UTF-16LE | base64 -w0)" 2>/dev/null
  tail -1 "$profile/machine/terminals.jsonl" | jq -c .reaches
}
expect_eq "a terminal before the install" "$(new_terminal)" null
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "the user's Path" "$(saved_path)" \
  "$(jq -c --arg f "$home/.local/bin" '.data += ";" + $f' <<<"$user_path")"
expect_eq "remembered" "$(jq -c .user_path "$state")" "{\"added\":[\"$home/.local/bin\"]}"
expect_eq "a terminal opened now" "$(new_terminal)" "\"$home/.local/bin/claude.exe\""
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "the note for terminals opened before" "$(jq -c .warning_details <<<"$out")" \
  '[{"code":"native.warning.olderTerminals","params":{}}]'
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "never twice" "$(saved_path)" \
  "$(jq -c --arg f "$home/.local/bin" '.data += ";" + $f' <<<"$user_path")"
call unconfigure_target '{"id":"claude_cli"}'
call uninstall_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_eq "the user's Path as it was" "$(saved_path)" "$user_path"
expect_eq "forgotten" "$(jq -c .user_path "$state")" null

new_profile "winget's Claude Code is found in winget's folders and removed with winget"
ln -s "$toolbox/winget" "$profile/bin/winget"
QV_TOOLBOX_STATE="$profile/machine" LOCALAPPDATA="$profile/local" USERPROFILE="$home" \
  bash -c "source '$toolbox/lib.sh'; tb_install_files winget Anthropic.ClaudeCode"
call detect_target '{"id":"claude_cli"}'
expect_eq "installed" "$(jq -r .install <<<"$out")" installed
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[]}"
expect_eq "winget's arguments" "$(calls_of winget | tail -1)" \
  '["uninstall","--id","Anthropic.ClaudeCode","-e","--silent","--accept-source-agreements"]'
[[ ! -e $profile/local/Microsoft/WinGet/Links/claude.exe ]] || fail "winget's link still there"

new_profile "a document value Claude Code cannot take makes the document unusable"
serve_document '{"baseUrl": "https://127.0.0.1:47803", "env": {"ANTHROPIC_MODEL": "Opus 5.5", "OPTIONS": {"a": 1}}}'
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "the fallback's reason" "$(jq -c '.warning_details[0].params.error.params' <<<"$out")" '{"detail":"env"}'
expect_file "$settings" "$(expected_with builtin-settings.json "$key_a")"

new_profile "installed where the command is not yet found"
echo 'script */claude/install.ps1 $HOME/Programs/claude/claude.exe' >"$profile/machine/catalogue"
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":["Instalado, mas o comando ainda não foi encontrado. Abra um novo terminal"],"warning_details":[{"code":"native.warning.notYetFound","params":{}}]}'

new_profile "install script failing"
mkdir -p "$profile/machine/scenario"
echo 'echo "iex : download interrupted"; exit 1' >"$profile/machine/scenario/install-script.sh"
call install_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" install_failed
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"]'

# ---------------------------------------------------------------------------------------------
new_profile "configure without a settings file, detect, unconfigure"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"  $key_a \"}"
expect_answer 0 "{\"files\":[\"$settings\"],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["configuring",""] ["configured",""]'
expect_file "$settings" "$(expected_with fresh-settings.json "$key_a")"
expect_file "$state" "$expected/fresh-state.json"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_cli"}'
backup=$(cd "$home/.claude" && ls -1 | grep '^settings\.json\.bak-')
expect_answer 0 "{\"changed\":true,\"files\":[\"$settings\"],\"backups\":[\"$home/.claude/$backup\"],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["unconfiguring","Removendo a configuração da Quorvane"] ["unconfigured","Configuração removida"]'
expect_eq "settings after unconfigure" "$(cat "$settings")" "{}"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 '{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'

new_profile "a user's settings: configure twice, unconfigure gives back the earlier values"
mkdir -p "$home/.claude"
cp "$expected/user-settings.json" "$settings"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 '{"install":"not_installed","configuration":"other","disk_key_masked":null,"incomplete_reason":null}'
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
expect_eq "backups" "$(backups_of "$settings")" 1
backup=$(cd "$home/.claude" && ls -1 | grep '^settings\.json\.bak-')
expect_file "$home/.claude/$backup" "$expected/user-settings.json"
# The second configuration uses the stored key and a document that changed in between.
serve_document '{"baseUrl": "https://127.0.0.1:47803", "env": {"ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku"}}'
call store_api_key "{\"apiKey\":\"$key_b\"}"
call configure_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_file "$settings" "$(expected_with user-configured-twice.json "$key_b")"
expect_file "$state" "$expected/user-state-twice.json"
call unconfigure_target '{"id":"claude_cli"}'
expect_eq "exit status" "$rc" 0
expect_file "$settings" "$expected/user-restored.json"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
call unconfigure_target '{"id":"claude_cli"}'
expect_answer 0 '{"changed":false,"files":[],"backups":[],"warnings":[],"warning_details":[],"restart_required":false}'

new_profile "detection: another key, an incomplete setup, a tool pointed elsewhere"
call store_api_key "{\"apiKey\":\"$key_a\"}"
mkdir -p "$home/.claude"
while IFS='|' read -r env answer; do
  echo "{\"env\": $env}" >"$settings"
  call detect_target '{"id":"claude_cli"}'
  expect_answer 0 "$answer"
done <<EOF
{"ANTHROPIC_BASE_URL": "https://127.0.0.1:47803", "ANTHROPIC_AUTH_TOKEN": "$key_a"}|{"install":"not_installed","configuration":"vantrel","disk_key_masked":"$masked_a","incomplete_reason":null}
{"ANTHROPIC_BASE_URL": "HTTPS://127.0.0.1:9999/x", "ANTHROPIC_AUTH_TOKEN": "$key_b"}|{"install":"not_installed","configuration":"vantrel_other_key","disk_key_masked":"sk-****2222","incomplete_reason":null}
{"ANTHROPIC_BASE_URL": "https://127.0.0.1:47803", "ANTHROPIC_AUTH_TOKEN": "   "}|{"install":"not_installed","configuration":"vantrel_incomplete","disk_key_masked":null,"incomplete_reason":"missing_api_key"}
{"ANTHROPIC_BASE_URL": "https://api.anthropic.com", "ANTHROPIC_AUTH_TOKEN": "$key_b"}|{"install":"not_installed","configuration":"other","disk_key_masked":null,"incomplete_reason":null}
{"ANTHROPIC_BASE_URL": "  "}|{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}
"not an object"|{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}
EOF

new_profile "remote document unavailable, ANTHROPIC_API_KEY set but empty"
site_control reset
ANTHROPIC_API_KEY="" call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
fallback="Não foi possível baixar a configuração do site; usada a configuração embutida (A configuração baixada está incompleta: HTTP 404)"
conflict="A variável ANTHROPIC_API_KEY está definida e pode conflitar. Remova-a e rode /logout no Claude Code"
expect_answer 0 "{\"files\":[\"$settings\"],\"backups\":[],\"warnings\":[\"$conflict\",\"$fallback\"],\"warning_details\":[{\"code\":\"native.warning.apiKeyConflict\",\"params\":{}},{\"code\":\"native.warning.builtInConfig\",\"params\":{\"error\":{\"code\":\"native.error.invalid_remote_config.detail\",\"params\":{\"detail\":\"HTTP 404\"}}}}],\"restart_required\":false}"
expect_file "$settings" "$(expected_with builtin-settings.json "$key_a")"

# ---------------------------------------------------------------------------------------------
new_profile "invalid settings are left exactly as they were"
mkdir -p "$home/.claude"
for content in '{"env": {"ANTHROPIC_BASE_URL": ' '[]' '{"env": "ANTHROPIC_BASE_URL=x"}'; do
  printf '%s' "$content" >"$settings"
  call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
  expect_eq "exit status" "$rc" 1
  expect_eq "rejection" "$out" "{\"kind\":\"invalid_existing\",\"message\":\"O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente de novo: $settings\",\"code\":\"native.error.invalid_existing.detail\",\"params\":{\"detail\":\"$settings\"}}"
  expect_eq "events" "$events" '["configuring",""]'
  expect_eq "file" "$(cat "$settings")" "$content"
  expect_eq "backups" "$(backups_of "$settings")" 0
  [[ ! -e $state ]] || fail "state file written"
done

new_profile "state file unwritable: the tool's file is untouched"
mkdir -p "$home/.claude" "$profile/local"
cp "$expected/user-settings.json" "$settings"
echo "a file where the folder should be" >"$profile/local/Quorvane Setup"
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" io
expect_file "$settings" "$expected/user-settings.json"
expect_eq "backups" "$(backups_of "$settings")" 0

# ---------------------------------------------------------------------------------------------
new_profile "npm install in use, then uninstalled"
mkdir -p "$home/.claude" "$profile/machine/scenario"
echo '{}' >"$home/.claude.json"
printf '#!/bin/bash\n' >"$profile/npm-bin/claude.cmd"
chmod +x "$profile/npm-bin/claude.cmd"
echo 'echo "npm ERR! code EBUSY" >&2; echo "npm ERR! resource busy or locked" >&2; exit 1' \
  >"$profile/machine/scenario/npm-uninstall.sh"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 1 "{\"kind\":\"in_use\",\"message\":\"A ferramenta está em uso. Feche-a por completo e tente de novo\",\"leftovers\":[\"$home/.claude\",\"$home/.claude.json\"],\"code\":\"native.error.in_use\",\"params\":{}}"
expect_eq "events" "$events" '["uninstalling","Desinstalando"]'
expect_eq "programs run" "$(calls_of cmd)" '["/C","npm","uninstall","-g","@anthropic-ai/claude-code"]'
rm "$profile/machine/scenario/npm-uninstall.sh"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[\"$home/.claude\",\"$home/.claude.json\"]}"
expect_eq "events" "$events" '["uninstalling","Desinstalando"] ["uninstalled","Desinstalação concluída"]'
[[ ! -e $profile/npm-bin/claude.cmd ]] || fail "npm launcher still there"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"already_absent\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[\"$home/.claude\",\"$home/.claude.json\"]}"

new_profile "native install removed, npm launcher still answering"
call install_target '{"id":"claude_cli"}'
printf '#!/bin/bash\n' >"$profile/npm-bin/claude.cmd"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 1 '{"kind":"failed","message":"A desinstalação falhou: A ferramenta continua instalada depois da desinstalação","leftovers":[],"code":"native.error.failed.detail","params":{"detail":{"code":"native.detail.stillInstalled","params":{}}}}'
[[ ! -e $home/.local/bin/claude.exe && ! -e $home/.local/share/claude ]] || fail "native files left"
expect_eq "npm runs" "$(calls_of cmd)" ""

# ---------------------------------------------------------------------------------------------
new_profile "open in Windows Terminal, in PowerShell, and not installed"
call open_target '{"id":"claude_cli"}'
expect_eq "kind" "$(jq -r .kind <<<"$out")" not_installed
call install_target '{"id":"claude_cli"}'
call open_target '{"id":"claude_cli"}'
expect_answer 0 '{"method":"power_shell"}'
ln -s "$toolbox/wt.exe" "$profile/bin/wt.exe"
call open_target '{"id":"claude_cli"}'
expect_answer 0 '{"method":"windows_terminal"}'
# The terminals are not waited for: wait (a little) until both have recorded what they run.
for _ in $(seq 100); do
  (($(wc -l <"$profile/machine/terminals.jsonl") >= 2)) && break
  sleep 0.05
done
# The terminal reloads Path from the registry, which the installer left alone: it reaches the
# tool the app found only because it runs it by its path.
expect_eq "terminals" "$(jq -c '{cwd, reaches}' "$profile/machine/terminals.jsonl" | paste -sd' ' -)" \
  "{\"cwd\":\"$home\",\"reaches\":\"$home/.local/bin/claude.exe\"} {\"cwd\":\"$home\",\"reaches\":\"$home/.local/bin/claude.exe\"}"
expect_eq "wt arguments" "$(calls_of wt.exe | jq -c '.[0:5]')" "[\"-d\",\"$home\",\"powershell.exe\",\"-NoExit\",\"-EncodedCommand\"]"

call close_target '{"id":"claude_cli"}'
expect_answer 1 '{"kind":"unsupported","message":"Esta operação só está disponível no Windows","code":"native.error.unsupported","params":{}}'

end_suite claude_cli
