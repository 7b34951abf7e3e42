#!/usr/bin/env bash
# The Claude desktop app target through quorvane-setup-dev.exe under Wine, as the Linux suite
# (tests/integration/claude_app.test.sh) walks it, with its expected files: install through
# winget, detect, configure with the site's Claude document, open, close and restart (PowerShell
# scripts naming the profile's folders, apostrophes and all), unconfigure, uninstall through
# winget, and an uninstall refused while the app is in use. What each program got is read as
# Windows gave it.
# Usage (from scripts/windows-tests.sh, inside its prefix): claude_app.sh DEV_EXE SHIM_EXE AUTHORITY_DIR
set -euo pipefail
source "$(dirname "$0")/support.sh"
source "$source_dir/tests/integration/support/claude-app-cases.sh"

new_profile() { # NAME
  begin_profile "$1" winget.exe
  library="$profile/local/Claude-3p/configLibrary"
  wlibrary="$wlocal\\Claude-3p\\configLibrary"
  index="$library/_meta.json"
  serve_document "{\"baseUrl\": \"$document_base/\"}"
}
scripts_run() { # the -Command scripts PowerShell got from Windows, one per line
  [[ -f "$windows_calls" ]] || return 0
  jq -r --arg p "$ps_preamble" 'select(.program == "powershell.exe") | .argv[5]
    | if startswith($p) then .[($p | length):] else "NO PREAMBLE: " + . end' "$windows_calls"
}
# A PowerShell single-quoted string of TEXT: both apostrophes of the profile's folders doubled.
ps_quoted() { # TEXT
  local text=${1//\'/\'\'}
  printf "'%s'" "${text//’/’’}"
}
install_executable() { mkdir -p "$profile/local/AnthropicClaude" && cp "$shim" "$profile/local/AnthropicClaude/claude.exe"; }

appx_test="if (Get-AppxPackage -Name 'Claude' -ErrorAction SilentlyContinue) { 'yes' } else { 'no' }"

# ---------------------------------------------------------------------------------------------
new_profile "install with winget, then already installed"
call install_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["installed","Instalação concluída"]'
expect_eq "winget's arguments as Windows parsed them" "$(windows_argv_of winget.exe | paste -sd' ')" \
  '["--version"] ["install","--id","Anthropic.Claude","-e","--accept-package-agreements","--accept-source-agreements"]'
expect_eq "no console window" "$(jq -c .console_window "$windows_calls" | sort -u)" false
expect_eq "package question" "$(scripts_run)" "$appx_test"
call detect_target '{"id":"claude_app"}'
expect_answer 0 '{"install":"installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
: >"$windows_calls"
call install_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"already_installed","warnings":[],"warning_details":[]}'
expect_eq "nothing run" "$(wc -l <"$windows_calls")" 0

# ---------------------------------------------------------------------------------------------
new_profile "no library: configure creates it, detect, unconfigure"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"  $key_a \"}"
id=$(own_id)
expect_answer 0 "{\"files\":[$(json "$wlibrary\\$id.json"),$(json "$wlibrary\\_meta.json")],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_file "$index" "$(expected_with fresh-index.json "$id")"
expect_file "$library/$id.json" "$(expected_with entry.json "$id" "$key_a")"
expect_eq "the desktop app" "$(app_verdict)" "accepted $id"
call detect_target '{"id":"claude_app"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_app"}'
backup=$(backups)
expect_answer 0 "{\"changed\":true,\"files\":[$(json "$wlibrary\\_meta.json"),$(json "$wlibrary\\$id.json")],\"backups\":[$(json "$wlibrary\\$backup")],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "index after unconfigure" "$(cat "$index")" $'{\n  "entries": []\n}'

# ---------------------------------------------------------------------------------------------
# Wine plays Windows 10 (a build below 20348): the packaged app's own copy of its library, where it
# exists, is the one the app reads, and configure and removal reach it.
new_profile "Windows 10 with the packaged app's own copy: configure reaches it, removal cleans it"
copy=$(packaged_library)
wcopy="$wlocal\\Packages\\Claude_pzs8sxrjxfjjc\\LocalCache\\Local\\Claude-3p\\configLibrary"
mkdir -p "$copy"
cp "$expected/user-index.json" "$copy/_meta.json"
cp "$expected/user-entry.json" "$copy/user-2.json"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
id=$(own_id)
expect_eq "files" "$(jq -c .files <<<"$out")" \
  "[$(json "$wlibrary\\$id.json"),$(json "$wlibrary\\_meta.json"),$(json "$wcopy\\$id.json"),$(json "$wcopy\\_meta.json")]"
expect_file "$copy/_meta.json" "$(expected_with configured-index.json "$id")"
expect_file "$copy/$id.json" "$(expected_with entry.json "$id" "$key_a")"
expect_eq "the desktop app on Windows 10" "$(app_verdict 19045)" "accepted $id"
call unconfigure_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 0
expect_file "$copy/_meta.json" "$expected/restored-index.json"
expect_eq "the key in neither copy" "$(grep -rl "$key_a" "$profile/local" || true)" ""

# ---------------------------------------------------------------------------------------------
new_profile "open, close and restart leave Claude Code's sessions running"
install_executable
app="$wlocal\\AnthropicClaude\\claude.exe"
call open_target '{"id":"claude_app"}'
expect_answer 0 '{"method":"executable"}'
expect_eq "started" "$(cat "$profile/machine/started.txt")" "exe $app"
mkdir -p "$profile/machine/running"
sessions=$(claude_code_sessions "$whome" "$wlocal" '\')
printf '%s\n' "$sessions" "$app" >"$profile/machine/running/Claude"
keep="Get-Process -Name 'Claude' -ErrorAction SilentlyContinue | Where-Object { $(app_filter "$wlocal" '\' ps_quoted) }"
call close_target '{"id":"claude_app"}'
expect_answer 0 '{"warnings":[],"warning_details":[]}'
expect_eq "still running" "$(cat "$profile/machine/running/Claude")" "$sessions"
expect_eq "close script" "$(scripts_run | tail -1)" \
  "$keep | Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds 2"
call restart_target '{"id":"claude_app"}'
expect_answer 0 '{"warnings":[],"warning_details":[]}'
expect_eq "restart script" "$(scripts_run | tail -1)" \
  "$keep | Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds 2; Start-Process -FilePath $(ps_quoted "$app")"
expect_eq "started" "$(tail -1 "$profile/machine/started.txt")" "exe $app"

# ---------------------------------------------------------------------------------------------
new_profile "uninstall refused while in use, then with winget"
install_executable
echo 'winget Anthropic.Claude $LOCALAPPDATA/AnthropicClaude/claude.exe' >"$profile/machine/catalogue"
echo 'echo "The file is being used by another process."; exit 1' >"$profile/machine/scenario/winget-uninstall.sh"
call uninstall_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" in_use
rm "$profile/machine/scenario/winget-uninstall.sh"
: >"$windows_calls"
call uninstall_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"uninstalled","warnings":[],"warning_details":[],"leftovers":[]}'
expect_eq "winget's arguments as Windows parsed them" "$(windows_argv_of winget.exe | paste -sd' ')" \
  '["--version"] ["uninstall","--id","Anthropic.Claude","-e","--silent","--accept-source-agreements"]'
call uninstall_target '{"id":"claude_app"}'
expect_answer 0 '{"status":"already_absent","warnings":[],"warning_details":[],"leftovers":[]}'

# ---------------------------------------------------------------------------------------------
# The product waits 30 s for a question's answer, then ends the whole tree: PowerShell (ours), the
# Windows grandchild it started, and so the forwarded bash side with its own child.
new_profile "a package question that hangs is ended with its grandchildren"
echo 'tb_grandchild 300; sleep 300' >"$profile/machine/scenario/appx-test.sh"
call detect_target '{"id":"claude_app"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" install_timeout
await_lines "$profile/machine/grandchild-windows.pid" 1
linux_grandchild=$(<"$profile/machine/grandchild.pid")
sleeper() { # the Windows grandchildren of this prefix still running
  local file
  for file in $(grep -las 'qv-toolbox-sleep' /proc/[0-9]*/cmdline); do
    tr '\0' '\n' <"${file%/cmdline}/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$file"
  done
  return 0
}
for _ in $(seq 600); do
  [[ -z $(sleeper) ]] && ! kill -0 "$linux_grandchild" 2>/dev/null && break
  sleep 0.1
done
expect_eq "the Windows grandchild still running" "$(sleeper)" ""
kill -0 "$linux_grandchild" 2>/dev/null && fail "the forwarded side's child still runs"

end_suite windows.journey.claude_app
