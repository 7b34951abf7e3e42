# Starting and scripting the local services (qv-test-services) from a suite, shared by the Linux
# suites (target-suite.sh, real_clients.test.sh) and the Windows ones (tests/windows/journeys/
# support.sh, real_claude_code.sh). Sourced; the suite sets `authority` (the test authority's
# folder) and `site` (the site's origin).

# Starts PROGRAM (qv-test-services) on COUNT ports the system picks, with the test authority's
# server certificate, and waits up to SECONDS for it to listen; FOLDER takes the pipe it reports
# on. Sets `services_pid` at once, for the caller's clean-up, and `service_ports` once it listens;
# fails when it does not.
start_services() { # PROGRAM COUNT SECONDS FOLDER
  local ports=() words=() i
  for ((i = 0; i < $2; i++)); do ports+=(--port 0); done
  mkfifo "$4/services.ready"
  "$1" --cert "$authority/server.pem" --key "$authority/server.key" "${ports[@]}" \
    >"$4/services.ready" &
  services_pid=$!
  read -r -t "$3" -a words <"$4/services.ready" || true
  [[ ${words[0]:-} == ready ]] || return 1
  service_ports=("${words[@]:1}")
}

service_control() { # ORIGIN PATH [JSON]
  local body=${3:-'{}'}
  curl -sS --fail --cacert "$authority/ca.pem" -X POST "$1/_control/$2" \
    -H 'Content-Type: application/json' --data "$body" >/dev/null
}
site_control() { # PATH [JSON]
  service_control "$site" "$@"
}
serve_document() { # JSON body of /claude/config.json for every request, or nothing for a 404
  site_control reset
  [[ -n ${1:-} ]] || return 0
  site_control script "$(jq -cn --argjson body "$1" \
    '{method: "GET", path: "/claude/config.json", body_json: $body, times: 0}')"
}
