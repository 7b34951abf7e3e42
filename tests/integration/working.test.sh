#!/usr/bin/env bash
# From configured to working, end to end through `quorvane-setup-dev call`: Claude Code opens in a
# project folder the app checked and remembers, the desktop app's change waits for its restart,
# Git for Windows is found and installed through winget, and the support summary carries what
# support needs and no key. Every key contains "Zq9x"; it must never reach stderr, nor the
# summary.
set -euo pipefail
source "$QV_SOURCE_DIR/tests/integration/support/target-suite.sh"
source "$source_dir/tests/integration/support/claude-cli-cases.sh"

new_profile() { # NAME PROGRAMS...
  begin_profile "$@"
  serve_document "$claude_document"
}

wait_for_terminals() { # COUNT
  for _ in $(seq 100); do
    [[ -f $profile/machine/terminals.jsonl ]] &&
      (($(wc -l <"$profile/machine/terminals.jsonl") >= $1)) && break
    sleep 0.05
  done
}

# ---------------------------------------------------------------------------------------------
new_profile "Claude Code opens in the project folder, never the home folder" powershell.exe wt.exe
call install_target '{"id":"claude_cli"}'
call project_folders '{}'
expect_answer 0 "{\"recent\":[],\"opened\":false,\"documents\":\"$home/Documents\"}"
call open_target "{\"id\":\"claude_cli\",\"folder\":\"$home\"}"
expect_eq "home refused" "$(jq -c '[.kind, .params.detail.code]' <<<"$out")" '["open_failed","native.detail.folderIsHome"]'
call open_target "{\"id\":\"claude_cli\",\"folder\":\"$home/Documents/Claude\"}"
expect_eq "missing refused" "$(jq -r .message <<<"$out")" \
  "Não foi possível abrir a ferramenta: A pasta $home/Documents/Claude não existe. Escolha outra pasta"
[[ ! -e $profile/machine/terminals.jsonl ]] || fail "a terminal started for a refused folder"
call make_project_folder '{"name":"Claude"}'
expect_answer 0 "{\"folder\":\"$home/Documents/Claude\"}"
call make_project_folder '{"name":"../Claude"}'
expect_eq "bad name" "$(jq -r .params.detail.code <<<"$out")" native.detail.folderName
call open_target "{\"id\":\"claude_cli\",\"folder\":\"$home/Documents/Claude\"}"
expect_answer 0 '{"method":"windows_terminal"}'
wait_for_terminals 1
expect_eq "terminal" "$(jq -c '{cwd, reaches}' "$profile/machine/terminals.jsonl")" \
  "{\"cwd\":\"$home/Documents/Claude\",\"reaches\":\"$home/.local/bin/claude.exe\"}"
expect_eq "wt arguments" "$(calls_of wt.exe | jq -c '.[0:2]')" "[\"-d\",\"$home/Documents/Claude\"]"
call project_folders '{}'
expect_answer 0 "{\"recent\":[\"$home/Documents/Claude\"],\"opened\":true,\"documents\":\"$home/Documents\"}"

# ---------------------------------------------------------------------------------------------
new_profile "Git for Windows found after its install through winget" powershell.exe winget
call detect_git '{}'
expect_answer 0 '{"installed":false,"found_by":null,"program":null,"version":null}'
call install_git '{"id":"claude_app"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$(jq -c . <<<"[${events// /,}]" | jq -c 'map(.[0])')" \
  '["detecting","installing","installed"]'
expect_eq "winget install" "$(calls_of winget | tail -1)" \
  '["install","--id","Git.Git","-s","winget","--scope","user","--accept-package-agreements","--accept-source-agreements"]'
call detect_git '{}'
expect_answer 0 "{\"installed\":true,\"found_by\":\"install_folder\",\"program\":\"$profile/local/Programs/Git/cmd/git.exe\",\"version\":null}"
call install_git '{"id":"claude_app"}'
expect_answer 0 '{"status":"already_installed","warnings":[],"warning_details":[]}'

# ---------------------------------------------------------------------------------------------
new_profile "the desktop app's change waits for its restart" powershell.exe winget
echo 'winget Anthropic.Claude $LOCALAPPDATA/AnthropicClaude/claude.exe' >"$profile/machine/catalogue"
call install_target '{"id":"claude_app"}'
mkdir -p "$profile/machine/running"
printf '%s\n' "$profile/local/AnthropicClaude/claude.exe" >"$profile/machine/running/Claude"
call configure_target "{\"id\":\"claude_app\",\"apiKey\":\"$key_a\"}"
expect_eq "restart required" "$(jq -r .restart_required <<<"$out")" true
call restart_status '{"id":"claude_app"}'
expect_answer 0 '{"pending":true}'
call restart_target '{"id":"claude_app"}'
call restart_status '{"id":"claude_app"}'
expect_answer 0 '{"pending":false}'
call unconfigure_target '{"id":"claude_app"}'
call restart_status '{"id":"claude_app"}'
expect_answer 0 '{"pending":true}'
rm -f "$profile/machine/running/"*  # the user closed it: its next start reads the change
call restart_status '{"id":"claude_app"}'
expect_answer 0 '{"pending":false}'

# ---------------------------------------------------------------------------------------------
new_profile "the support summary holds what support needs and no key" powershell.exe cmd winget
call install_target '{"id":"claude_cli"}'
call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
mkdir -p "$profile/machine/scenario"
printf '%s\n' 'echo "Installer failed with exit code: 1603"' "echo \"token $key_a in \$USERPROFILE\"" 'exit 1' \
  >"$profile/machine/scenario/winget-install.sh"
echo 'echo "No browser"; exit 1' >"$profile/machine/scenario/xdg-open.sh"
call install_git '{"id":"claude_cli"}'
call support_summary "{\"lastFailure\":\"A instalação falhou: $key_a em $home/AppData\"}"
expect_eq "exit status" "$rc" 0
summary=$(jq -r .text <<<"$out")
brief=$(jq -r .brief <<<"$out")
for wanted in "Quorvane Setup " "Windows" "Chave: $masked_a" "Claude Code: instalado, versão 1.0.0 (simulated); configurado com a Quorvane" \
  "Comando no Path: não (encontrado em %USERPROFILE%/.local/bin/claude.exe)" "Claude Desktop: não instalado" \
  "Git for Windows: não encontrado" "Última falha: A instalação falhou: $masked_a em %USERPROFILE%/AppData" \
  "Installer failed with exit code: 1603"; do
  grep -qF -- "$wanted" <<<"$summary" || fail "the summary lacks: $wanted"
done
grep -q 'Zq9x' <<<"$out" && fail "a key reached the summary"
grep -qF "$home" <<<"$out" && fail "the home folder reached the summary"
grep -qF "Chave: $masked_a" <<<"$brief" || fail "the short form lacks the masked key"

end_suite working
