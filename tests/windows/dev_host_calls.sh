#!/usr/bin/env bash
# quorvane-setup-dev.exe under Wine, driven as the page drives it: the addresses, the key
# commands through the Credential Manager of the prefix, and key checks over HTTPS against the
# local gateway (trusted through the build's test authority only) and against a gateway whose
# certificate an unknown authority signed. Every key contains "Zq9x"; it must never be shown.
# The executable runs from a folder of its own, as from a user's Downloads, beside libraries
# planted under winhttp's and crypt32's names: they must never be loaded (neither at start nor
# when the HTTP client first needs the real ones).
# Usage (from scripts/windows-tests.sh, inside its prefix):
#   dev_host_calls.sh DEV_EXE AUTHORITY_DIR PLANTED_LIBRARY
set -euo pipefail
built_dev=$1
authority=$2
planted=$3
if [[ -z ${QV_WIN_SERVICE_A:-} || -z ${QV_WIN_SERVICE_UNTRUSTED:-} ]]; then
  echo "dev_host_calls: no local HTTPS services (scripts/windows-tests.sh starts them)"
  exit 77
fi
gateway=$QV_WIN_SERVICE_A
untrusted=$QV_WIN_SERVICE_UNTRUSTED
source "$(dirname "$0")/wine.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Downloads"
dev=$work/Downloads/quorvane-setup-dev.exe
cp "$built_dev" "$dev"
cp "$planted" "$work/Downloads/winhttp.dll"
cp "$planted" "$work/Downloads/crypt32.dll"
export QV_PLANTED_MARK="$(win "$work")\\planted-mark"

key_a="sk-winaZq9xAAAA"
key_b="sk-winbZq9xBBBB"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

control() { # ORIGIN PATH [JSON]: a JSON body makes it a POST
  if [[ -n ${3:-} ]]; then
    curl -sS --fail --cacert "$authority/ca.pem" -X POST "$1/_control/$2" \
      -H 'Content-Type: application/json' --data "$3"
  else
    curl -sS --fail --cacert "$authority/ca.pem" "$1/_control/$2"
  fi
}

# Runs one command against GATEWAY; sets `out` and `rc`, and checks that no key shows in clear.
call_at() { # GATEWAY COMMAND [JSON]
  local at=$1
  shift
  rc=0
  out=$(QV_DEV_GATEWAY_URL=$at "$wine" "$dev" call "$@" 2>"$work/stderr") || rc=$?
  out=${out%$'\r'}
  if grep -q Zq9x <<<"$out" || grep -q Zq9x "$work/stderr"; then
    fail "$1 showed a key in clear"
  fi
}

expect() { # NAME EXIT-CODE EXPECTED-JSON COMMAND [JSON]
  local name=$1 want_rc=$2 want=$3
  shift 3
  call_at "$gateway" "$@"
  if [[ $rc != "$want_rc" ]] || [[ $(jq -cS . <<<"$out") != $(jq -cS . <<<"$want") ]]; then
    fail "$name: exit $rc, answer '$out' (stderr: $(cat "$work/stderr")), expected exit $want_rc, '$want'"
  fi
}

# The addresses the page opens: the API address is the gateway's, ending in /v1.
call_at "$gateway" get_urls
api=$(jq -r .api <<<"$out" 2>/dev/null || true)
[[ $rc == 0 && $api == "$gateway/v1" ]] || fail "get_urls: exit $rc, api '$api' ($out)"

# The key in the Credential Manager: absent, stored, replaced, cleared, cleared again.
expect "nothing stored yet" 0 'null' stored_api_key
expect "clear when absent" 0 'null' clear_api_key
expect "store" 0 '"sk-****AAAA"' store_api_key "{\"apiKey\":\"$key_a\"}"
expect "read back masked" 0 '"sk-****AAAA"' stored_api_key

# The stored key checked against the local gateway over HTTPS.
control "$gateway" reset '{}' >/dev/null
control "$gateway" script '{"method":"POST","path":"/v1/messages","status":200,"body_json":{"content":[]}}' >/dev/null
expect "key status against the local gateway" 0 \
  '{"status":"ok","key_masked":"sk-****AAAA","http_status":200}' key_status
seen=$(control "$gateway" requests)
[[ $(jq -r '[.[0].headers[] | select(.[0] == "Authorization") | .[1]][0]' <<<"$seen") == "Bearer $key_a" ]] ||
  fail "the gateway did not get the stored key: $seen"

expect "replace" 0 '"sk-****BBBB"' store_api_key "{\"apiKey\":\"$key_b\"}"
expect "read back the replacement" 0 '"sk-****BBBB"' stored_api_key

# A rejected key, then the same check against a gateway nobody vouches for: no answer at all.
control "$gateway" reset '{}' >/dev/null
control "$gateway" script '{"method":"POST","path":"/v1/messages","status":401}' >/dev/null
expect "rejected by the local gateway" 0 \
  '{"status":"rejected","key_masked":"sk-****BBBB","http_status":401}' \
  probe_candidate_key "{\"apiKey\":\"$key_b\"}"
call_at "$untrusted" probe_candidate_key "{\"apiKey\":\"$key_b\"}"
[[ $rc == 0 && $(jq -cS . <<<"$out") == $(jq -cS . <<<'{"status":"offline","key_masked":"sk-****BBBB","http_status":0}') ]] ||
  fail "untrusted gateway: exit $rc, answer '$out'"

expect "clear" 0 'null' clear_api_key
expect "nothing stored after clearing" 0 'null' stored_api_key
expect "clear again" 0 'null' clear_api_key

[[ ! -e $work/planted-mark ]] || fail "a library planted beside the executable was loaded"

if ((failures > 0)); then
  echo "dev_host_calls: $failures failure(s)"
  exit 1
fi
echo "dev_host_calls: all passed"
