#!/usr/bin/env bash
# The Claude desktop app target end to end through `quorvane-setup-dev call`, as the page drives
# it: a sandbox profile, the simulated Windows toolbox on PATH, the local site serving the Claude
# document, and a private Secret Service for the stored key. Written files are compared byte for
# byte (entry ids normalised), the toolbox's log shows the exact programs and arguments, and the
# progress events on stderr are compared in order. Every key contains "Zq9x"; it must never reach
# stderr.
set -euo pipefail
source "$QV_SOURCE_DIR/tests/integration/support/target-suite.sh"
source "$source_dir/tests/integration/support/claude-app-cases.sh"

# Every case: PowerShell, winget and the browser opener unless the case names its programs, and
# the Claude document served.
new_profile() { # NAME [PROGRAMS...]
  local name=$1
  shift
  local programs=("$@")
  ((${#programs[@]})) || programs=(powershell.exe winget xdg-open)
  begin_profile "$name" "${programs[@]}"
  library="$profile/local/Claude-3p/configLibrary"
  index="$library/_meta.json"
  serve_document "{\"baseUrl\": \"$document_base/\"}"
}

single_quoted() { printf "'%s'" "${1//\'/\'\'}"; }
is_uuid4() { [[ $1 =~ ^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$ ]]; }
scripts_run() { # the -Command scripts given to PowerShell, one per line
  [[ -f "$calls" ]] || return 0
  jq -r --arg p "$ps_preamble" 'select(.program == "powershell.exe") | .argv[5]
    | if startswith($p) then .[($p | length):] else "NO PREAMBLE: " + . end' "$calls"
}
put_user_library() {
  mkdir -p "$library"
  cp "$expected/user-index.json" "$index"
  cp "$expected/user-entry.json" "$library/user-1.json"
  cp "$expected/user-entry.json" "$library/user-2.json"
}
install_executable() { mkdir -p "$profile/local/AnthropicClaude" && : >"$profile/local/AnthropicClaude/claude.exe"; }

not_found='{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
appx_test="if (Get-AppxPackage -Name 'Claude' -ErrorAction SilentlyContinue) { 'yes' } else { 'no' }"
appx_remove='try { Get-AppxPackage -Name '\''Claude'\'' | Remove-AppxPackage -ErrorAction Stop } catch { $_ | Out-String; $code = $_.Exception.HResult; if (-not $code) { $code = 1 }; exit $code }'

# ---------------------------------------------------------------------------------------------
new_profile "no library: configure creates it, detect, unconfigure"
call detect_target '{"id":"claude_app"}'
expect_answer 0 "$not_found"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"  $key_a \"}"
id=$(own_id)
is_uuid4 "$id" || fail "entry id $id is not a version-4 UUID"
expect_answer 0 "{\"files\":[\"$library/$id.json\",\"$index\"],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["configuring",""] ["configured",""]'
expect_file "$index" "$(expected_with fresh-index.json "$id")"
expect_file "$library/$id.json" "$(expected_with entry.json "$id" "$key_a")"
expect_eq "the desktop app" "$(app_verdict)" "accepted $id"
[[ ! -e $state ]] || fail "a state file was written with nothing to remember"
call detect_target '{"id":"claude_app"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_app"}'
backup=$(backups)
expect_answer 0 "{\"changed\":true,\"files\":[\"$index\",\"$library/$id.json\"],\"backups\":[\"$library/$backup\"],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["unconfiguring","Removendo a configuração da Quorvane"] ["unconfigured","Configuração removida"]'
expect_eq "index after unconfigure" "$(cat "$index")" $'{\n  "entries": []\n}'
call detect_target '{"id":"claude_app"}'
expect_answer 0 "$not_found"

# ---------------------------------------------------------------------------------------------
new_profile "a user's library: configure twice, unconfigure applies their entry again"
put_user_library
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"not_installed","configuration":"other","disk_key_masked":null,"incomplete_reason":null}'
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
first=$(own_id)
expect_file "$index" "$(expected_with configured-index.json "$first")"
expect_file "$state" "$expected/user-state.json"
expect_file "$library/$(backups)" "$expected/user-index.json"
# The second configuration takes the stored key.
call store_api_key "{\"apiKey\":\"$key_b\"}"
call configure_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
second=$(own_id)
[[ $second != "$first" ]] || fail "the second configure reused the entry id"
expect_eq "files" "$(jq -c .files <<<"$out")" "[\"$library/$second.json\",\"$index\",\"$library/$first.json\"]"
[[ ! -e $library/$first.json ]] || fail "the first entry file is still there"
expect_file "$index" "$(expected_with configured-index.json "$second")"
expect_file "$library/$second.json" "$(expected_with entry.json "$second" "$key_b")"
expect_eq "the desktop app" "$(app_verdict)" "accepted $second"
expect_file "$state" "$expected/user-state.json"
call detect_target '{"id":"claude_app"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_b\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
expect_file "$index" "$expected/restored-index.json"
expect_file "$library/user-1.json" "$expected/user-entry.json"
expect_file "$library/user-2.json" "$expected/user-entry.json"
expect_eq "library files" "$(cd "$library" && ls -1 | grep -v '\.bak-' | paste -sd' ')" "_meta.json user-1.json user-2.json"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
call unconfigure_target '{"id":"claude_app"}'
expect_answer 0 '{"changed":false,"files":[],"backups":[],"warnings":[],"warning_details":[],"restart_required":false}'

# ---------------------------------------------------------------------------------------------
new_profile "the previous entry deleted by the user in between"
put_user_library
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
jq '.entries |= map(select(.id != "user-2"))' "$index" >"$profile/index" && mv "$profile/index" "$index"
rm "$library/user-2.json"
call unconfigure_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
expect_eq "applied id" "$(jq -c 'has("appliedId")' "$index")" false
expect_eq "entries" "$(jq -c '[.entries[].id]' "$index")" '["user-1"]'

# ---------------------------------------------------------------------------------------------
new_profile "detection: another key, an incomplete setup, a tool pointed elsewhere"
call store_api_key "{\"apiKey\":\"$key_a\"}"
call configure_target '{"id":"claude_app"}'
id=$(own_id)
jq --arg k "$key_b" '.inferenceGatewayApiKey = $k' "$library/$id.json" >"$profile/entry" &&
  mv "$profile/entry" "$library/$id.json"
call detect_target '{"id":"claude_app"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel_other_key\",\"disk_key_masked\":\"$masked_b\",\"incomplete_reason\":null}"
echo '{"inferenceGatewayApiKey": "  "}' >"$library/$id.json"
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"not_installed","configuration":"vantrel_incomplete","disk_key_masked":null,"incomplete_reason":"missing_api_key"}'
echo '{"inferenceGatew' >"$library/$id.json"
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"not_installed","configuration":"vantrel_incomplete","disk_key_masked":null,"incomplete_reason":"profile_unreadable"}'
rm "$library/$id.json"
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"not_installed","configuration":"vantrel_incomplete","disk_key_masked":null,"incomplete_reason":"missing_profile_file"}'
# The user applies an entry of their own that also holds a key: other, and no masked key.
put_user_library
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"not_installed","configuration":"other","disk_key_masked":null,"incomplete_reason":null}'

# ---------------------------------------------------------------------------------------------
new_profile "the remote document unavailable: built-in address and the warning"
serve_document ""
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
id=$(own_id)
expect_eq "exit status" "$rc" 0
expect_eq "warning" "$(jq -r '.warnings | length, (.[0] | startswith("Não foi possível baixar a configuração do site; usada a configuração embutida ("))' <<<"$out" | paste -sd' ')" \
  "1 true"
expect_file "$library/$id.json" "$(expected_with entry.json "$id" "$key_a" "https://127.0.0.1:47803")"
expect_eq "the desktop app" "$(app_verdict)" "accepted $id"

# ---------------------------------------------------------------------------------------------
new_profile "the desktop app stand-in refuses what the app refuses"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
id=$(own_id)
entry_with() { # JQ-FILTER: the entry file changed by it
  jq "$1" "$expected/entry.json" | sed -e "s|@KEY@|$key_a|" -e "s|@BASE@|$document_base|" >"$library/$id.json"
}
entry_with '.inferenceModels = ["Sonnet 5.5", "Opus 5.5", "Haiku"]'
expect_eq "display names" "$(app_verdict)" \
  'refused: Invalid custom3p enterprise config: inferenceModels: configured model "Sonnet 5.5" is not an Anthropic model. Gateway deployments require an Anthropic model from the provider catalog — expected a gateway model route referencing an Anthropic model (e.g. claude-sonnet-4-5, anthropic/claude-*)'
entry_with '.inferenceGatewayBaseUrl = "http://gateway.example.test"'
expect_eq "plain http" "$(app_verdict)" "refused: Invalid custom3p enterprise config: baseUrl: must use https (or http on loopback)"
entry_with '.inferenceGatewayApiKey = " "'
expect_eq "no key" "$(app_verdict)" "refused: inferenceGatewayApiKey is empty"
entry_with '.inferenceGatewayAuthScheme = "basic"'
expect_eq "auth scheme" "$(app_verdict)" "refused: inferenceGatewayAuthScheme basic is neither bearer nor x-api-key"
entry_with 'del(.inferenceModels) | .inferenceModels = ["anthropic/claude-sonnet-4-5"]'
expect_eq "a provider's route" "$(app_verdict)" "accepted $id"
jq '.appliedId = "elsewhere"' "$index" >"$profile/index" && mv "$profile/index" "$index"
expect_eq "applied entry not listed" "$(app_verdict)" "refused: _meta.json lists no entry elsewhere"

# ---------------------------------------------------------------------------------------------
new_profile "Windows 10 with the packaged app's own copy: configure reaches it, removal cleans it"
printf '%s' '{"HKEY_LOCAL_MACHINE": {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {"CurrentBuildNumber": {"type": "REG_SZ", "data": "19045"}}}}' \
  >"$home/.quorvane-registry.json"
copy=$(packaged_library)
mkdir -p "$copy"
cp "$expected/user-index.json" "$copy/_meta.json"
cp "$expected/user-entry.json" "$copy/user-2.json"
expect_eq "the app before" "$(app_verdict 19045)" "refused: inferenceProvider is not gateway"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
id=$(own_id)
expect_eq "files" "$(jq -c .files <<<"$out")" "[\"$library/$id.json\",\"$index\",\"$copy/$id.json\",\"$copy/_meta.json\"]"
expect_file "$copy/_meta.json" "$(expected_with configured-index.json "$id")"
expect_file "$copy/$id.json" "$(expected_with entry.json "$id" "$key_a")"
expect_eq "the desktop app on Windows 10" "$(app_verdict 19045)" "accepted $id"
expect_eq "state" "$(jq -c .claude_app "$state")" '{"packaged_previous_applied_id":"user-2"}'
call detect_target '{"id":"claude_app"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
expect_file "$copy/_meta.json" "$expected/restored-index.json"
expect_eq "the key in neither copy" "$(grep -rl "$key_a" "$profile/local" || true)" ""
expect_eq "the app after" "$(app_verdict 19045)" "refused: inferenceProvider is not gateway"

# ---------------------------------------------------------------------------------------------
for broken in '{"appliedId": "user-2",' '{"appliedId":"user-2","entries":{"id":"user-2"}}' '[]'; do
  new_profile "an unusable index: $broken"
  mkdir -p "$library"
  printf '%s' "$broken" >"$index"
  call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
  expect_eq "exit status" "$rc" 1
  expect_eq "kind" "$(jq -r .kind <<<"$out")" invalid_existing
  expect_eq "events" "$events" '["configuring",""]'
  call unconfigure_target '{"id":"claude_app"}'
  expect_eq "kind" "$(jq -r .kind <<<"$out")" invalid_existing
  expect_eq "index" "$(cat "$index")" "$broken"
  expect_eq "library files" "$(ls -1 "$library" | paste -sd' ')" "_meta.json"
  [[ ! -e $state ]] || fail "the state file was written"
done

# ---------------------------------------------------------------------------------------------
new_profile "a running app makes restart required; Claude Code's sessions do not"
mkdir -p "$profile/machine/running"
claude_code_sessions "$home" "$profile/local" / >"$profile/machine/running/Claude"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
expect_eq "restart required" "$(jq -c .restart_required <<<"$out")" false
expect_eq "running test" "$(scripts_run | tail -1)" \
  "if (Get-Process -Name 'Claude' -ErrorAction SilentlyContinue | Where-Object { $(app_filter "$profile/local" / single_quoted) }) { 'yes' } else { 'no' }"
printf '%s\n' "$profile/local/AnthropicClaude/app-1.0.3/claude.exe" >>"$profile/machine/running/Claude"
call unconfigure_target '{"id":"claude_app"}'
expect_eq "restart required" "$(jq -c .restart_required <<<"$out")" true

# ---------------------------------------------------------------------------------------------
new_profile "install with winget, then already installed"
call install_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["installed","Instalação concluída"]'
expect_eq "winget runs" "$(calls_of winget | paste -sd' ')" \
  '["--version"] ["install","--id","Anthropic.Claude","-e","--accept-package-agreements","--accept-source-agreements"]'
expect_eq "package question" "$(scripts_run)" "$appx_test"
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
: >"$calls"
call install_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"already_installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installed","Instalação concluída"]'
expect_eq "nothing run" "$(wc -l <"$calls")" 0

new_profile "install without winget opens the download page" powershell.exe xdg-open
call install_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"opened_page","warnings":["Instalação automática indisponível; página oficial aberta no navegador"],"warning_details":[{"code":"native.warning.openedPage","params":{}}]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["opened_page","Abrindo a página oficial de instalação"] ["installed","Instalação concluída"]'
expect_eq "page" "$(cat "$profile/machine/opened.txt")" "https://127.0.0.1:47805/claude/download"

new_profile "the package question failing fails detection" winget
call detect_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" install_failed

# ---------------------------------------------------------------------------------------------
new_profile "uninstall with winget"
install_executable
echo 'winget Anthropic.Claude $LOCALAPPDATA/AnthropicClaude/claude.exe' >"$profile/machine/catalogue"
call uninstall_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"uninstalled","warnings":[],"warning_details":[],"leftovers":[]}'
expect_eq "events" "$events" '["uninstalling","Desinstalando"] ["uninstalled","Desinstalação concluída"]'
expect_eq "winget runs" "$(calls_of winget | paste -sd' ')" \
  '["--version"] ["uninstall","--id","Anthropic.Claude","-e","--silent","--accept-source-agreements"]'
call uninstall_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"already_absent","warnings":[],"warning_details":[],"leftovers":[]}'

new_profile "uninstall of the AppX package, with data left behind"
mkdir -p "$profile/machine/appx" "$home/AppData/Roaming/Claude"
: >"$profile/machine/appx/Claude"
put_user_library
call uninstall_target '{"id":"claude_app"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[\"$home/AppData/Roaming/Claude\",\"$library\"]}"
expect_eq "scripts" "$(scripts_run | paste -sd'|')" \
  "$appx_test|$appx_test|$appx_remove|$appx_test"
[[ ! -e $profile/machine/appx/Claude ]] || fail "the package is still there"

new_profile "uninstall of the AppX package beside a legacy copy's folder: the app is gone"
mkdir -p "$profile/machine/appx"
: >"$profile/machine/appx/Claude"
install_executable
call uninstall_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"uninstalled","warnings":[],"warning_details":[],"leftovers":[]}'
expect_eq "scripts" "$(scripts_run | paste -sd'|')" "$appx_test|$appx_remove|$appx_test"

new_profile "uninstall refused because the app is in use"
install_executable
put_user_library
echo 'winget Anthropic.Claude $LOCALAPPDATA/AnthropicClaude/claude.exe' >"$profile/machine/catalogue"
echo 'echo "The file is being used by another process."; exit 1' >"$profile/machine/scenario/winget-uninstall.sh"
call uninstall_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" in_use
expect_eq "leftovers" "$(jq -c .leftovers <<<"$out")" "[\"$library\"]"
expect_eq "events" "$events" '["uninstalling","Desinstalando"]'

new_profile "uninstall that leaves the app in place"
install_executable
echo 'winget Anthropic.Claude $LOCALAPPDATA/Elsewhere/claude.exe' >"$profile/machine/catalogue"
mkdir -p "$profile/local/Elsewhere" && : >"$profile/local/Elsewhere/claude.exe"
call uninstall_target '{"id":"claude_app"}'
expect_eq "answer" "$(jq -c '[.kind, .message]' <<<"$out")" \
  '["failed","A desinstalação falhou: A ferramenta continua instalada depois da desinstalação"]'

# ---------------------------------------------------------------------------------------------
new_profile "open the executable, or the package when both exist"
call open_target '{"id":"claude_app"}'
expect_eq "kind" "$(jq -r .kind <<<"$out")" not_installed
install_executable
call open_target '{"id":"claude_app"}'
expect_answer 0 '{"method":"executable"}'
expect_eq "started" "$(cat "$profile/machine/started.txt")" "exe $profile/local/AnthropicClaude/claude.exe"
mkdir -p "$profile/machine/appx" && : >"$profile/machine/appx/Claude"
call open_target '{"id":"claude_app"}'
expect_answer 0 '{"method":"shell_app"}'
expect_eq "started" "$(tail -1 "$profile/machine/started.txt")" 'app Claude_pzs8sxrjxfjjc!Claude'
expect_eq "open script" "$(scripts_run | tail -1)" \
  "Start-Process -FilePath 'explorer.exe' -ArgumentList 'shell:AppsFolder\\Claude_pzs8sxrjxfjjc!Claude'"
call restart_target '{"id":"claude_app"}'
expect_answer 0 '{"warnings":[],"warning_details":[]}'
expect_eq "restarted" "$(tail -1 "$profile/machine/started.txt")" 'app Claude_pzs8sxrjxfjjc!Claude'

# ---------------------------------------------------------------------------------------------
new_profile "close and restart leave Claude Code's sessions running"
install_executable
mkdir -p "$profile/machine/running"
sessions=$(claude_code_sessions "$home" "$profile/local" /)
printf '%s\n' "$sessions" "$profile/local/AnthropicClaude/claude.exe" >"$profile/machine/running/Claude"
keep="Get-Process -Name 'Claude' -ErrorAction SilentlyContinue | Where-Object { $(app_filter "$profile/local" / single_quoted) }"
call close_target '{"id":"claude_app"}'
expect_answer 0 '{"warnings":[],"warning_details":[]}'
expect_eq "still running" "$(cat "$profile/machine/running/Claude")" "$sessions"
expect_eq "close script" "$(scripts_run | tail -1)" \
  "$keep | Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds 2"
call restart_target '{"id":"claude_app"}'
expect_answer 0 '{"warnings":[],"warning_details":[]}'
expect_eq "restart script" "$(scripts_run | tail -1)" \
  "$keep | Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds 2; Start-Process -FilePath '$profile/local/AnthropicClaude/claude.exe'"
expect_eq "started" "$(cat "$profile/machine/started.txt")" "exe $profile/local/AnthropicClaude/claude.exe"
expect_eq "running after the restart" "$(cat "$profile/machine/running/Claude")" "$sessions
$profile/local/AnthropicClaude/claude.exe"

new_profile "close and restart problems are warnings"
echo 'echo "Stop-Process : access denied"; exit 1' >"$profile/machine/scenario/close.sh"
call close_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
expect_eq "warnings" "$(jq -r '.warnings | length' <<<"$out") $(jq -r '.warnings[0]' <<<"$out" | grep -c 'Stop-Process : access denied')" "1 1"
expect_eq "warning keys" "$(jq -r '.warning_details[0].code' <<<"$out")" native.error.install_failed.detail
call restart_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
expect_eq "warnings" "$(jq -r '(.warnings | length), .warnings[1], .warning_details[1].code' <<<"$out" | paste -sd'|')" \
  "2|Feche o aplicativo por completo e abra de novo para aplicar a configuração|native.warning.reopenApp"
rm "$profile/machine/scenario/close.sh"
call restart_target '{"id":"claude_app"}'
expect_answer 0 '{"warnings":["Feche o aplicativo por completo e abra de novo para aplicar a configuração"],"warning_details":[{"code":"native.warning.reopenApp","params":{}}]}'

end_suite claude_app
