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

# Claude Code sessions from the native installer, npm and winget, one executable path a line as the
# process table holds them: every one is a claude.exe, none is the desktop app's.
claude_code_sessions() { # HOME LOCAL SEPARATOR
  local s=$3
  printf '%s\n' "$1$s.local${s}bin${s}claude.exe" \
    "$1${s}AppData${s}Roaming${s}npm${s}node_modules$s@anthropic-ai${s}claude-code${s}bin${s}claude.exe" \
    "$2${s}Microsoft${s}WinGet${s}Packages${s}Anthropic.ClaudeCode_Microsoft.Winget.Source_8wekyb3d8bbwe${s}claude.exe"
}
# The Where-Object filter that selects the desktop app's processes: its package's install location
# and the folders of its executable candidates under LOCAL (each as QUOTE quotes it).
app_filter() { # LOCAL SEPARATOR QUOTE-FUNCTION
  local s=$2 folders="" folder
  for folder in "AnthropicClaude" "Programs${s}Claude" "Claude"; do
    folders+=" -or \$_.Path.StartsWith($($3 "$1$s$folder$s"), [StringComparison]::OrdinalIgnoreCase)"
  done
  printf '%s' "\$_.Path -and (\$_.Path -like '*\\WindowsApps\\Claude_*__pzs8sxrjxfjjc\\*'$folders)"
}

# What the test-only stand-in for the desktop app says of the library on disk: "accepted ID", or
# "refused: REASON". BUILD is the Windows build it plays (default Windows 11).
app_verdict() { # [BUILD]
  "$source_dir/tests/fixtures/toolbox/claude-desktop-check" "$profile/local" "$@" || true
}
# The packaged app's own copy of its library, which Windows 10 gives it.
packaged_library() { echo "$profile/local/Packages/Claude_pzs8sxrjxfjjc/LocalCache/Local/Claude-3p/configLibrary"; }
