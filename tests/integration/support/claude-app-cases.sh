# What the Claude desktop app suites of both systems share (tests/integration/claude_app.test.sh
# and tests/windows/journeys/claude_app.sh): their expected files, the base address of the Claude
# document, what the library on disk is asked, and the keys. Sourced after the suite's support;
# `source_dir`, `profile`, `library` and `index` are the suite's.

expected="$source_dir/tests/integration/claude_app"
document_base="https://gateway.example.test/anthropic"

# An expected file with the entry id, key and base address filled in.
expected_with() { # TEMPLATE ID [KEY] [BASE]
  sed -e "s|@ID@|$2|g" -e "s|@KEY@|${3:-}|g" -e "s|@BASE@|${4:-$document_base}|g" \
    "$expected/$1" >"$profile/expected-$1"
  echo "$profile/expected-$1"
}
# The id of our entry in the index on disk.
own_id() { jq -r '[.entries[] | select(.name == "Quorvane") | .id] | join(",")' "$index"; }
# The names of the index's backups.
backups() { (cd "$library" && ls -1 | grep '^_meta\.json\.bak-[0-9]\{8\}-[0-9]\{6\}$' || true); }

key_a="sk-live-Zq9x-aaaa1111"
key_b="sk-live-Zq9x-bbbb2222"
masked_a="sk-****1111"
masked_b="sk-****2222"
