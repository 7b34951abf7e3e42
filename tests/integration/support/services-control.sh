# Scripting the local services (qv-test-services) from a suite, shared by the Linux target suites
# (target-suite.sh) and the Windows journeys (tests/windows/journeys/support.sh). Sourced; the
# suite sets `authority` (the test authority's folder) and `site` (the site's origin).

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
