#!/usr/bin/env bash
# The sign-up commands through the developer host against the local sign-up service: a code
# request, its refusals, and a verification that polls, stores the issued key in a private
# keyring and answers it masked. The issued key contains "Zq9x"; it must never reach the output.
set -euo pipefail

: "${QV_DEV_HOST:?}" "${QV_TEST_SERVICES:?}" "${QV_TEST_AUTHORITY_DIR:?}" "${QV_SOURCE_DIR:?}"
ca="$QV_TEST_AUTHORITY_DIR/ca.pem"
export LSAN_OPTIONS="suppressions=$QV_SOURCE_DIR/tests/fixtures/services/openssl-thread-state.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
marker="Zq9x"
issued_key="sk-int-${marker}-7f3a"

control() { curl -sS --fail --cacert "$ca" "$@"; }
script() { control -X POST --data "$1" "$base/_control/script" >/dev/null; }
reset() { control -X POST "$base/_control/reset" >/dev/null; }
requests() { control "$base/_control/requests"; }

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# expect TITLE EXIT-CODE EXPECTED-STDOUT COMMAND-ARGS...
expect() {
  local title=$1 want_code=$2 want_out=$3
  shift 3
  local out code=0
  out=$(PATH="$work/system-bin" "$QV_DEV_HOST" call "$@" 2>"$work/stderr") || code=$?
  [[ $code == "$want_code" ]] || cat "$work/stderr"
  if [[ $out == *"$marker"* ]] || grep -q "$marker" "$work/stderr"; then
    fail "$title: the full key appeared in the output"
  fi
  [[ $code == "$want_code" ]] || fail "$title: exit code $code, expected $want_code"
  [[ $out == "$want_out" ]] || fail "$title: answered $out, expected $want_out"
}

if [[ ${1:-} == --with-keyring ]]; then
  work=$2
  base=$3
  reset
  script '{"path":"/functions/v1/cli-signup/verify","status":409,"body_json":{"error":"in_progress","retry_after":1}}'
  script '{"path":"/functions/v1/cli-signup/verify","body_json":{"ok":true,"message":"trial_created","key":"'"$issued_key"'","email_sent":true}}'
  expect "verify after one confirmation in progress" 0 \
    '{"status":"account","key_masked":"sk-****7f3a","expires_at":null,"email_sent":true}' \
    signup_verify '{"requestId":"req-42","code":" 123-456 "}'
  stored=$(secret-tool lookup service "Quorvane Setup" account api-key || true)
  [[ $stored == "$issued_key" ]] || fail "the issued key is not in the credential store"
  bodies=$(requests | jq -r '[.[].body] | join(",")')
  [[ $bodies == "code=123456&request_id=req-42,code=123456&request_id=req-42" ]] ||
    fail "verify sent $bodies"

  reset
  script '{"path":"/functions/v1/cli-signup/verify","body_json":{"ok":true,"message":"trial_already_used","key":"sk-other"}}'
  expect "verify when the trial was used" 0 '{"status":"no_new_key","reason":"already_used"}' \
    signup_verify '{"requestId":"req-43","code":"654321"}'
  stored=$(secret-tool lookup service "Quorvane Setup" account api-key || true)
  [[ $stored == "$issued_key" ]] || fail "a refused trial changed the stored key"
  exit "$((failures > 0))"
fi

work=$(mktemp -d)
services_pid=
cleanup() {
  [[ -n $services_pid ]] && kill "$services_pid" 2>/dev/null && wait "$services_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
export HOME="$work/home" USERPROFILE="$work/home" LOCALAPPDATA="$work/home/AppData/Local"
# The developer host's PATH: a sandbox's system programs, never the machine's folders.
source "$QV_SOURCE_DIR/tests/integration/support/sandbox-programs.sh"
make_sandbox_programs "$work/system-bin"
unset GNOME_KEYRING_CONTROL DISPLAY WAYLAND_DISPLAY

"$QV_TEST_SERVICES" --cert "$QV_TEST_AUTHORITY_DIR/server.pem" --key "$QV_TEST_AUTHORITY_DIR/server.key" \
  --port 0 >"$work/ready" &
services_pid=$!
for _ in $(seq 100); do
  [[ -s $work/ready ]] && break
  sleep 0.1
done
read -r _ port <"$work/ready"
base="https://127.0.0.1:$port"
export QV_DEV_SIGNUP_URL="$base/functions/v1/cli-signup"

# A code request, with the fields and identity headers as sent.
script '{"path":"/functions/v1/cli-signup/request","body_json":{"ok":true,"request_id":"req-42","email_masked":"a***@example.com"}}'
expect "request a code" 0 \
  '{"request_id":"req-42","expires_in":600,"resend_after":60,"email_masked":"a***@example.com"}' \
  signup_request '{"name":"Ana Lima","email":"ana+1@example.com"}'
seen=$(requests)
[[ $(jq -r '.[0].body' <<<"$seen") == "email=ana%2B1%40example.com&name=Ana+Lima&source=quorvane" ]] ||
  fail "request body: $(jq -r '.[0].body' <<<"$seen")"
agent=$(jq -r '.[0].headers[] | select(.[0] == "User-Agent") | .[1]' <<<"$seen")
installer=$(jq -r '.[0].headers[] | select(.[0] == "X-Installer") | .[1]' <<<"$seen")
[[ $agent == "quorvane/${QV_PROJECT_VERSION:?} (ps1; windows "*")" && $agent == "$installer" ]] ||
  fail "identity headers: User-Agent '$agent', X-Installer '$installer'"

reset
script '{"status":429,"body_json":{"ok":false,"error":"rate_limited","retry_after":300}}'
expect "request refused" 1 \
  '{"code":"rate_limited","server_code":"rate_limited","http_status":429,"retry_after":60,"attempts_left":null,"message":"Muitas tentativas. Tente novamente mais tarde"}' \
  signup_request '{"name":"Ana Lima","email":"ana@example.com"}'

reset
script '{"status":502,"content_type":"text/html","body":"<html>Bad gateway</html>"}'
expect "request answered by an HTML error page" 1 \
  '{"code":"network","server_code":null,"http_status":0,"retry_after":null,"attempts_left":null,"message":"Sem resposta do servidor de cadastro. Verifique sua conexão"}' \
  signup_request '{"name":"Ana Lima","email":"ana@example.com"}'

reset
expect "a code that is not six digits" 1 \
  '{"code":"code_invalid","server_code":null,"http_status":0,"retry_after":null,"attempts_left":null,"message":"O código tem 6 dígitos"}' \
  signup_verify '{"requestId":"req-42","code":"12345"}'
[[ $(requests) == "[]" ]] || fail "a bad code was sent"
out=$(PATH="$work/system-bin" "$QV_DEV_HOST" call signup_request '{"name":"Ana Lima"}' 2>/dev/null) &&
  fail "missing email accepted"
[[ $out == *email* ]] || fail "missing email: $out"

"$QV_SOURCE_DIR/tests/integration/support/in-private-keyring.sh" bash "$0" --with-keyring "$work" "$base" ||
  failures=$((failures + 1))

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "sign-up commands: all passed"
