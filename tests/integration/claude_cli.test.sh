#!/usr/bin/env bash
# The Claude Code target end to end through `quorvane-setup-dev call`, as the page drives it: a
# sandbox profile, the simulated Windows toolbox on PATH, the local site serving the Claude
# document, and a private Secret Service for the stored key. Written files are compared byte for
# byte, the toolbox's log shows the exact programs and arguments, and the progress events on
# stderr are compared in order. Every key contains "Zq9x"; it must never reach stderr in clear.
set -euo pipefail

source_dir="${QV_SOURCE_DIR:?}"
build_dir="${QV_BUILD_DIR:?}"
host="${QV_DEV_HOST:?}"
authority="${QV_TEST_AUTHORITY_DIR:?}"
services="${QV_TEST_SERVICES:?}"
toolbox="$source_dir/tests/fixtures/toolbox"
expected="$source_dir/tests/integration/claude_cli"

if [[ ${1:-} != --inside-keyring ]]; then
  for tool in jq curl cmp timeout; do
    command -v "$tool" >/dev/null || {
      echo "missing $tool (scripts/install-deps.sh installs it)"
      exit 1
    }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  status=0
  QV_WORK="$work" "$source_dir/tests/integration/support/in-private-keyring.sh" \
    bash "$0" --inside-keyring || status=$?
  exit "$status"
fi

work="$QV_WORK"
unset ANTHROPIC_API_KEY
# The calls run with a PATH of the simulated machine only.
timeout_program=$(command -v timeout)

# The site: it serves whatever each case scripts; nothing is scripted, so every path is a 404
# until a case says otherwise.
coproc SITE { exec "$services" --cert "$authority/server.pem" --key "$authority/server.key" --port 0; }
site_pid=$SITE_PID
trap 'kill "$site_pid" 2>/dev/null || true' EXIT
read -r -t 20 ready site_port <&"${SITE[0]}"
[[ $ready == ready ]] || { echo "the site service did not start"; exit 1; }
site="https://127.0.0.1:$site_port"

site_control() { # PATH [JSON]
  local body=${2:-'{}'}
  curl -sS --fail --cacert "$authority/ca.pem" -X POST "$site/_control/$1" \
    -H 'Content-Type: application/json' --data "$body" >/dev/null
}
serve_document() { # JSON body of /claude/config.json, served to every request
  site_control reset
  site_control script "$(jq -cn --argjson body "$1" \
    '{method: "GET", path: "/claude/config.json", body_json: $body, times: 0}')"
}

failures=0
case_name=""
fail() {
  echo "FAILED [$case_name]: $*"
  failures=$((failures + 1))
}

# A fresh profile and simulated machine for every case.
new_profile() {
  case_name=$1
  profile="$work/profiles/$(echo "$1" | tr -c 'a-z0-9\n' '-')"
  rm -rf "$profile"
  mkdir -p "$profile/home" "$profile/local" "$profile/tmp" "$profile/machine" "$profile/npm-bin" \
    "$profile/bin"
  # The toolbox's programs except Windows Terminal unless a case adds it.
  for program in powershell.exe cmd npm; do ln -s "$toolbox/$program" "$profile/bin/$program"; done
  home="$profile/home"
  settings="$home/.claude/settings.json"
  state="$profile/local/Quorvane Setup/state.json"
  calls="$profile/machine/calls.jsonl"
  serve_document '{"baseUrl": "https://127.0.0.1:47803/", "env": {"ANTHROPIC_MODEL": "Opus 5.5", "ANTHROPIC_SMALL_FAST_MODEL": "Sonnet 5.5"}}'
}

# Runs one command in the profile: stdout in $out, the events (step and message) in $events,
# the exit status in $rc.
call() {
  local rc_file="$profile/rc"
  set +e
  env -i PATH="$profile/bin:$profile/npm-bin" HOME="$home" USERPROFILE="$home" \
    LOCALAPPDATA="$profile/local" TMPDIR="$profile/tmp" QV_TOOLBOX_STATE="$profile/machine" \
    QV_TOOLBOX_NPM_BIN="$profile/npm-bin" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    GNOME_KEYRING_CONTROL="${GNOME_KEYRING_CONTROL:-}" QV_DEV_SITE_URL="${site_url:-$site}" \
    ${ANTHROPIC_API_KEY+ANTHROPIC_API_KEY="$ANTHROPIC_API_KEY"} \
    "$timeout_program" 120 "$host" call "$@" >"$profile/out" 2>"$profile/err"
  rc=$?
  set -e
  out=$(cat "$profile/out")
  if grep -q 'Zq9x' "$profile/err"; then fail "a key reached stderr"; fi
  events=$({ grep '^{' "$profile/err" || true; } | jq -c '[.payload.step, .payload.message]' | paste -sd' ' -)
}

expect_eq() { # WHAT ACTUAL EXPECTED
  if [[ "$2" != "$3" ]]; then
    fail "$1"
    echo "  expected: $3"
    echo "  actual:   $2"
  fi
}
expect_answer() { # RC OUTPUT
  expect_eq "exit status" "$rc" "$1"
  expect_eq "answer" "$out" "$2"
}
expect_file() { # PATH EXPECTED-FILE
  if ! cmp -s "$1" "$2"; then
    fail "$1 differs from $(basename "$2")"
    diff <(cat "$2") <(cat "$1" 2>&1) | head -20 || true
  fi
}
# The file with the gateway address and key filled in, as a temporary expected file.
expected_with() { # TEMPLATE KEY
  sed -e "s|@KEY@|$2|g" "$expected/$1" >"$profile/expected-$1"
  echo "$profile/expected-$1"
}
backups_of() { # FILE
  (cd "$(dirname "$1")" && ls -1 | grep -c "^$(basename "$1")\.bak-[0-9]\{8\}-[0-9]\{6\}$" || true)
}
calls_of() { # PROGRAM
  [[ -f "$calls" ]] || return 0
  jq -c --arg p "$1" 'select(.program == $p) | .argv' "$calls"
}

key_a="sk-live-Zq9x-aaaa1111"
key_b="sk-live-Zq9x-bbbb2222"
masked_a="sk-****1111"

# ---------------------------------------------------------------------------------------------
new_profile "install through the official script, then already installed"
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installing","Instalando"] ["installed","Instalação concluída"]'
expect_eq "programs run" "$(calls_of powershell.exe)" \
  '["-NoProfile","-NonInteractive","-ExecutionPolicy","Bypass","-Command","$ProgressPreference='"'"'SilentlyContinue'"'"';[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;irm https://127.0.0.1:47805/claude/install.ps1 | iex"]'
[[ -x $home/.local/bin/claude.exe && -d $home/.local/share/claude ]] || fail "native files missing"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 '{"install":"installed","configuration":"none","disk_key_masked":null,"incomplete_reason":null}'
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"already_installed","warnings":[]}'
expect_eq "events" "$events" '["detecting","Verificando se já está instalado"] ["installed","Instalação concluída"]'
expect_eq "runs" "$(wc -l <"$calls")" "1"

new_profile "installed where the command is not yet found"
echo 'script */claude/install.ps1 $HOME/Programs/claude/claude.exe' >"$profile/machine/catalogue"
call install_target '{"id":"claude_cli"}'
expect_answer 0 '{"status":"installed","warnings":["Instalado, mas o comando ainda não foi encontrado. Abra um novo terminal"]}'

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
expect_answer 0 "{\"files\":[\"$settings\"],\"backups\":[],\"warnings\":[],\"restart_required\":false}"
expect_eq "events" "$events" '["configuring",""] ["configured",""]'
expect_file "$settings" "$(expected_with fresh-settings.json "$key_a")"
expect_file "$state" "$expected/fresh-state.json"
call detect_target '{"id":"claude_cli"}'
expect_answer 0 "{\"install\":\"not_installed\",\"configuration\":\"vantrel\",\"disk_key_masked\":\"$masked_a\",\"incomplete_reason\":null}"
call unconfigure_target '{"id":"claude_cli"}'
backup=$(cd "$home/.claude" && ls -1 | grep '^settings\.json\.bak-')
expect_answer 0 "{\"changed\":true,\"files\":[\"$settings\"],\"backups\":[\"$home/.claude/$backup\"],\"warnings\":[],\"restart_required\":false}"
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
expect_answer 0 '{"changed":false,"files":[],"backups":[],"warnings":[],"restart_required":false}'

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
expect_answer 0 "{\"files\":[\"$settings\"],\"backups\":[],\"warnings\":[\"$conflict\",\"$fallback\"],\"restart_required\":false}"
expect_file "$settings" "$(expected_with builtin-settings.json "$key_a")"

# ---------------------------------------------------------------------------------------------
new_profile "invalid settings are left exactly as they were"
mkdir -p "$home/.claude"
for content in '{"env": {"ANTHROPIC_BASE_URL": ' '[]' '{"env": "ANTHROPIC_BASE_URL=x"}'; do
  printf '%s' "$content" >"$settings"
  call configure_target "{\"id\":\"claude_cli\",\"apiKey\":\"$key_a\"}"
  expect_eq "exit status" "$rc" 1
  expect_eq "rejection" "$out" "{\"kind\":\"invalid_existing\",\"message\":\"O arquivo existente não é válido e não foi alterado. Corrija ou renomeie o arquivo e tente de novo: $settings\"}"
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
expect_answer 1 "{\"kind\":\"in_use\",\"message\":\"A ferramenta está em uso. Feche-a por completo e tente de novo\",\"leftovers\":[\"$home/.claude\",\"$home/.claude.json\"]}"
expect_eq "events" "$events" '["uninstalling","Desinstalando"]'
expect_eq "programs run" "$(calls_of cmd)" '["/C","npm","uninstall","-g","@anthropic-ai/claude-code"]'
rm "$profile/machine/scenario/npm-uninstall.sh"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"uninstalled\",\"warnings\":[],\"leftovers\":[\"$home/.claude\",\"$home/.claude.json\"]}"
expect_eq "events" "$events" '["uninstalling","Desinstalando"] ["uninstalled","Desinstalação concluída"]'
[[ ! -e $profile/npm-bin/claude.cmd ]] || fail "npm launcher still there"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 0 "{\"status\":\"already_absent\",\"warnings\":[],\"leftovers\":[\"$home/.claude\",\"$home/.claude.json\"]}"

new_profile "native install removed, npm launcher still answering"
call install_target '{"id":"claude_cli"}'
printf '#!/bin/bash\n' >"$profile/npm-bin/claude.cmd"
call uninstall_target '{"id":"claude_cli"}'
expect_answer 1 '{"kind":"failed","message":"A desinstalação falhou: A ferramenta continua instalada depois da desinstalação","leftovers":[]}'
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
expect_eq "terminals" "$(jq -c . "$profile/machine/terminals.jsonl" | paste -sd' ' -)" \
  "{\"cwd\":\"$home\",\"command\":\"claude\"} {\"cwd\":\"$home\",\"command\":\"claude\"}"
expect_eq "wt arguments" "$(calls_of wt.exe | jq -c '.[0:5]')" "[\"-d\",\"$home\",\"powershell.exe\",\"-NoExit\",\"-EncodedCommand\"]"

call close_target '{"id":"claude_cli"}'
expect_answer 1 '{"kind":"unsupported","message":"Esta operação só está disponível no Windows"}'

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "claude_cli: all cases passed"
