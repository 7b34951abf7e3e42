#!/usr/bin/env bash
# The Codex targets end to end through the developer host whose test-only brand offers all four
# targets: a sandbox profile, the simulated Windows toolbox on PATH (its cmd answering
# `codex --version`, its npm upgrading), the local engine site serving the Codex document, the
# registry stand-in in the profile and a private Secret Service for the stored key. Written files
# are compared byte for byte. Every key contains "Zq9x"; it must never reach stderr.
set -euo pipefail
source "$QV_SOURCE_DIR/tests/integration/support/target-suite.sh"
source "$source_dir/tests/integration/support/codex-cases.sh"
# The Quorvane brand's own host refuses the Codex ids; the test-only host offers every target.
brand_host="$host"
host="${QV_DEV_HOST_ALL_TARGETS:?}"
# The engine site serves the Codex document.
QV_DEV_ENGINE_URL="$site"
pass_variables=(QV_DEV_ENGINE_URL)


new_profile() { # NAME
  begin_profile "$1" powershell.exe cmd npm winget
  codex="$home/.codex"
  registry="$home/.quorvane-registry.json"
  serve_codex_document vantrel https://127.0.0.1:47803/v1 VANTREL_API_KEY
}

call_brand_host() { # COMMAND JSON, through the Quorvane brand's host
  local all_targets=$host
  host=$brand_host
  call "$@"
  host=$all_targets
}

variable() { # NAME: its record in the registry stand-in, or null
  jq -c --arg n "$1" '.HKEY_CURRENT_USER.Environment[$n] // null' "$registry" 2>/dev/null || echo null
}
backup_of() { # FILE: the path of its one backup
  (cd "$(dirname "$1")" && ls -1 | grep "^$(basename "$1")\.bak-[0-9]\{8\}-[0-9]\{6\}$" |
    sed "s|^|$(dirname "$1")/|")
}
npm_copy() { # VERSION: a codex.cmd launcher from npm answering that version
  printf '#!/bin/bash\nexec "%s/tool-stub" "$0" "$@"\n' "$toolbox" >"$profile/npm-bin/codex.cmd"
  chmod +x "$profile/npm-bin/codex.cmd"
  echo "echo 'codex-cli $1'; exit 0" >"$profile/machine/scenario/tool-codex.cmd.sh"
}

kept="A variável VANTREL_API_KEY foi mantida porque outro alvo ainda a usa"

# ---------------------------------------------------------------------------------------------
new_profile "the Quorvane brand refuses the Codex ids"
for id in codex_cli codex_app; do
  call_brand_host detect_target "{\"id\":\"$id\"}"
  expect_eq "exit status for $id" "$rc" 1
  [[ $out == *"unknown target: $id"* ]] || fail "$id answered $out"
done
call detect_target '{"id":"codex_cli"}'
expect_answer 0 '{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'

# ---------------------------------------------------------------------------------------------
new_profile "a document naming provider acme"
serve_codex_document acme https://127.0.0.1:47803/v1/ ACME_API_KEY
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key_a\"}"
expect_answer 0 "{\"files\":[\"$codex/acme.config.toml\"],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["configuring",""] ["configured",""]'
expect_file "$codex/acme.config.toml" "$expected/acme.config.toml"
expect_eq "variable" "$(variable ACME_API_KEY)" "{\"type\":\"REG_SZ\",\"data\":\"$key_a\"}"
# Detection and removal keep to the fixed profile name.
call detect_target '{"id":"codex_cli"}'
expect_answer 0 '{"install":"not_installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'

# ---------------------------------------------------------------------------------------------
new_profile "an http baseUrl falls back to the built-in document"
serve_codex_document vantrel http://127.0.0.1:47803/v1 VANTREL_API_KEY
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key_a\"}"
expect_eq "exit status" "$rc" 0
expect_eq "files" "$(jq -c .files <<<"$out")" "[\"$codex/vantrel.config.toml\"]"
warning=$(jq -r '.warnings[0]' <<<"$out")
[[ $warning == "Não foi possível baixar a configuração do site; usada a configuração embutida"*baseUrl* ]] ||
  fail "warning $warning"
expect_file "$codex/vantrel.config.toml" "$expected/builtin.config.toml"
call detect_target '{"id":"codex_cli"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"

# ---------------------------------------------------------------------------------------------
new_profile "Codex 0.133.9 from npm is upgraded to 0.134.0 first"
npm_copy 0.133.9
echo "echo \"echo 'codex-cli 0.134.0'; exit 0\" >\"\$TB_STATE/scenario/tool-codex.cmd.sh\"" \
  >"$profile/machine/scenario/npm-install.sh"
call detect_target '{"id":"codex_cli"}'
expect_answer 0 '{"install":"installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key_a\"}"
expect_answer 0 "{\"files\":[\"$codex/vantrel.config.toml\"],\"backups\":[],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["configuring",""] ["installing","Atualizando o Codex CLI"] ["configured",""]'
expect_eq "programs run" "$(calls_of cmd | paste -sd' ' -)" \
  '["/C","codex","--version"] ["/C","npm","install","-g","@openai/codex@latest"] ["/C","codex","--version"]'
expect_file "$codex/vantrel.config.toml" "$expected/builtin.config.toml"
call detect_target '{"id":"codex_cli"}'
expect_answer 0 "{\"install\":\"installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
# A copy that becomes too old again shows as incomplete.
npm_copy 0.133.0
call detect_target '{"id":"codex_cli"}'
expect_answer 0 "{\"install\":\"installed\",\"configuration\":\"vantrel_incomplete\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":\"codex_too_old\"}"

# ---------------------------------------------------------------------------------------------
# config.toml is read before anything changes: the refusal's "not changed" is true.
new_profile "unconfigure when config.toml is not valid TOML"
call configure_target "{\"id\":\"codex_cli\",\"apiKey\":\"$key_a\"}"
printf 'model = "a"\nmodel = "b"\n' >"$codex/config.toml"
call unconfigure_target '{"id":"codex_cli"}'
expect_eq "exit status" "$rc" 1
expect_eq "kind" "$(jq -r .kind <<<"$out")" invalid_existing
[[ $(jq -r .message <<<"$out") == *"$codex/config.toml"* ]] || fail "the file is not named: $out"
expect_file "$codex/vantrel.config.toml" "$expected/builtin.config.toml"
[[ -z $(cd "$codex" && ls -1 | grep '^vantrel\.config\.toml\.bak-' || true) ]] || fail "a backup was made"
expect_eq "variable" "$(variable VANTREL_API_KEY)" "{\"type\":\"REG_SZ\",\"data\":\"$key_a\"}"

# ---------------------------------------------------------------------------------------------
new_profile "the app: a comment and unrelated tables survive configure and unconfigure"
mkdir -p "$codex"
cp "$expected/user-config.toml" "$codex/config.toml"
call detect_target '{"id":"codex_app"}'
expect_answer 0 '{"install":"not_installed","configuration":"other","disk_key_masked":null,"incomplete_reason":null}'
call configure_target "{\"id\":\"codex_app\",\"apiKey\":\"$key_a\"}"
expect_answer 0 "{\"files\":[\"$codex/config.toml\"],\"backups\":[\"$(backup_of "$codex/config.toml")\"],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_file "$codex/config.toml" "$expected/user-config-configured.toml"
expect_file "$(backup_of "$codex/config.toml")" "$expected/user-config.toml"
expect_file "$state" "$expected/user-state.json"
call detect_target '{"id":"codex_app"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
# The command-line profile shares the variable: removing it keeps the variable for the app.
call configure_target '{"id":"codex_cli"}'
call unconfigure_target '{"id":"codex_cli"}'
expect_eq "cli removal" "$(jq -c '[.changed, .warnings]' <<<"$out")" "[true,[\"$kept\"]]"
expect_eq "variable kept" "$(variable VANTREL_API_KEY)" "{\"type\":\"REG_SZ\",\"data\":\"$key_a\"}"
rm "$codex"/config.toml.bak-*
call unconfigure_target '{"id":"codex_app"}'
expect_answer 0 "{\"changed\":true,\"files\":[\"$codex/config.toml\"],\"backups\":[\"$(backup_of "$codex/config.toml")\"],\"warnings\":[],\"warning_details\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["unconfiguring","Removendo a configuração da Quorvane"] ["unconfigured","Configuração removida"]'
expect_file "$codex/config.toml" "$expected/user-config.toml"
expect_eq "state after unconfigure" "$(cat "$state")" "{}"
expect_eq "variable deleted" "$(variable VANTREL_API_KEY)" null
call unconfigure_target '{"id":"codex_app"}'
expect_answer 0 '{"changed":false,"files":[],"backups":[],"warnings":[],"warning_details":[],"restart_required":false}'

# ---------------------------------------------------------------------------------------------
new_profile "the app from the Store: install, open, uninstall"
call install_target '{"id":"codex_app"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["installed","Instalação concluída"]'
expect_eq "winget install" "$(calls_of winget | tail -1)" \
  '["install","--id","9PLM9XGG6VKS","-s","msstore","--accept-package-agreements","--accept-source-agreements"]'
call open_target '{"id":"codex_app"}'
expect_answer 0 '{"method":"shell_app"}'
expect_eq "started" "$(cat "$profile/machine/started.txt")" 'app OpenAI.Codex_2p2nqsd0c76g0!App'
call uninstall_target '{"id":"codex_app"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[]}"
expect_eq "appx removal" "$(ps_script "$(calls_of powershell.exe | jq -r '.[-1]' | grep Remove-AppxPackage)")" \
  'try { Get-AppxPackage -Name '\''OpenAI.Codex'\'' | Remove-AppxPackage -ErrorAction Stop } catch { $_ | Out-String; $code = $_.Exception.HResult; if (-not $code) { $code = 1 }; exit $code }'
call open_target '{"id":"codex_app"}'
expect_eq "kind" "$(jq -r .kind <<<"$out")" not_installed

# ---------------------------------------------------------------------------------------------
new_profile "the command-line tool: install, open, uninstall"
call install_target '{"id":"codex_cli"}'
expect_answer 0 '{"status":"installed","warnings":[],"warning_details":[]}'
[[ -x $profile/local/Programs/OpenAI/Codex/bin/codex.exe ]] || fail "codex.exe missing"
call open_target '{"id":"codex_cli"}'
expect_answer 0 '{"method":"power_shell"}'
for _ in $(seq 100); do [[ -s $profile/machine/terminals.jsonl ]] && break; sleep 0.1; done
expect_eq "terminal" "$(jq -c . "$profile/machine/terminals.jsonl")" \
  "{\"cwd\":\"$home\",\"command\":\"codex --profile vantrel\"}"
call uninstall_target '{"id":"codex_cli"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"warning_details\":[],\"leftovers\":[]}"
call restart_target '{"id":"codex_cli"}'
expect_answer 1 '{"kind":"unsupported","message":"Esta operação só está disponível no Windows","code":"native.error.unsupported","params":{}}'

end_suite codex
