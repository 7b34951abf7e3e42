# What the Claude Code suites of both systems share (tests/integration/claude_cli.test.sh and
# tests/windows/journeys/claude_cli.sh): their expected files, the Claude document the site
# serves, and the keys. Sourced after the suite's support; `source_dir` and `profile` are its.

expected="$source_dir/tests/integration/claude_cli"
# A number and a boolean among its values: Claude Code takes text only, and gets their text.
claude_document='{"baseUrl": "https://127.0.0.1:47803/", "env": {"ANTHROPIC_MODEL": "Opus 5.5", "ANTHROPIC_SMALL_FAST_MODEL": "Sonnet 5.5", "CLAUDE_CODE_MAX_OUTPUT_TOKENS": 32000, "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": true}}'

# The file with the key filled in, as a temporary expected file.
expected_with() { # TEMPLATE KEY
  sed -e "s|@KEY@|$2|g" "$expected/$1" >"$profile/expected-$1"
  echo "$profile/expected-$1"
}

key_a="sk-live-Zq9x-aaaa1111"
key_b="sk-live-Zq9x-bbbb2222"
masked_a="sk-****1111"
