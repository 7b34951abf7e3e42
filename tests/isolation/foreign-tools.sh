#!/usr/bin/env bash
# Stand-ins for the machine's own Claude Code and Codex, which every ctest entry finds first on its
# PATH (tests/CMakeLists.txt): a sandbox that still sees the machine's PATH detects them as
# installed tools, and running one fails loudly and leaves a line in DIR/ran.log. So `./test`
# proves on any machine what a machine with both tools installed would show.
# Usage: foreign-tools.sh setup DIR   makes DIR/bin/{claude,claude.exe,codex,codex.exe} and an
#                                     empty DIR/ran.log, and checks that a stand-in found through
#                                     PATH leaves its mark
#        foreign-tools.sh check DIR   fails, saying which ran and who started it, when any did
set -euo pipefail
action=${1:?setup or check}
dir=$(realpath -m "${2:?DIR}")
log="$dir/ran.log"
tools=(claude claude.exe codex codex.exe)

# Whether this entry's PATH finds the stand-ins before anything of the machine's.
first_on_path() {
  local tool
  for tool in "${tools[@]}"; do
    [[ $(type -P "$tool") == "$dir/bin/$tool" ]] || {
      echo "foreign-tools: $tool on this entry's PATH is $(type -P "$tool" || echo nothing)," \
        "not the stand-in in $dir/bin"
      return 1
    }
  done
}

case $action in
  setup)
    rm -rf "$dir"
    mkdir -p "$dir/bin"
    quoted_log=$(printf '%q' "$log")
    for tool in "${tools[@]}"; do
      # Bash's own words only: a sandbox that found it may offer no other program.
      cat >"$dir/bin/$tool" <<EOF
#!/bin/bash
# A stand-in for the machine's own $tool: no test may see it, let alone run it.
parent=()
[[ -r /proc/\$PPID/cmdline ]] && mapfile -d '' parent </proc/\$PPID/cmdline
printf '%s ran with [%s] in %s, started by [%s]\n' "\${0##*/}" "\$*" "\$PWD" "\${parent[*]}" >>$quoted_log
echo "\${0##*/}: the machine's own tool ran inside a test: a sandbox's PATH holds the machine's folders" >&2
exit 97
EOF
      chmod +x "$dir/bin/$tool"
    done
    : >"$log"
    first_on_path
    status=0
    claude --version 2>/dev/null || status=$?
    [[ $status == 97 && $(<"$log") == "claude ran with [--version] in $PWD, started by"* ]] || {
      echo "foreign-tools: the stand-in did not leave its mark (exit $status): $(<"$log")"
      exit 1
    }
    : >"$log"
    echo "foreign-tools: ${tools[*]} stand in for the machine's own tools, first on every entry's PATH"
    ;;
  check)
    first_on_path
    if [[ -s $log ]]; then
      echo "FAILED: a test ran the machine's own tools (stand-ins in $dir/bin):"
      cat "$log"
      exit 1
    fi
    echo "foreign-tools: no test ran ${tools[*]}"
    ;;
  *)
    echo "usage: foreign-tools.sh setup|check DIR" >&2
    exit 2
    ;;
esac
