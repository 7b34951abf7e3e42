# What the Codex suites of both systems share (tests/integration/codex.test.sh and
# tests/windows/journeys/codex.sh): their expected files, the Codex document the engine site
# serves, and the key. Sourced after the suite's support; `source_dir` and `site_control` are its.

expected="$source_dir/tests/integration/codex"

serve_codex_document() { # PROVIDER BASE-URL ENV-KEY: /codex/config.json for every request
  site_control reset
  site_control script "$(jq -cn --arg p "$1" --arg b "$2" --arg e "$3" \
    '{method: "GET", path: "/codex/config.json", times: 0, body_json:
      {provider: $p, baseUrl: $b, model: "gpt-6-luna", wireApi: "responses", envKey: $e}}')"
}

key_a="sk-live-Zq9x-aaaa1111"
masked_a="sk-****1111"
