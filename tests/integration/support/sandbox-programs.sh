# Sourced, never run. A sandbox's system folder: a folder of our own with links to the system
# programs named in tests/support/sandbox-programs.txt, which a sandbox's PATH holds instead of the
# machine's folders. So no sandbox sees what a user installed (the machine's own Claude Code or
# Codex in /usr/local/bin, ~/.local/bin or an npm prefix), while the toolbox and the suites still
# find bash, jq and the few others they start by name. tests/page/sandbox-programs.mjs builds the
# same folder for the page suites.

# Makes DIR the system folder: a link to the first program of each listed name (and each EXTRA
# name) found on this shell's PATH or in the usual system folders. A program this machine lacks
# stays missing, as it would on PATH.
make_sandbox_programs() { # DIR [EXTRA-NAMES...]
  local dir=$1 name found
  shift
  mkdir -p "$dir"
  while IFS= read -r name; do
    name=${name%%#*}
    name=${name//[[:space:]]/}
    [[ -n $name ]] || continue
    if found=$(PATH="$PATH:/usr/local/bin:/usr/bin:/bin" type -P "$name"); then
      ln -sfn "$found" "$dir/$name"
    fi
  done < <(
    cat "$(dirname "${BASH_SOURCE[0]}")/../../support/sandbox-programs.txt"
    printf '%s\n' "$@"
  )
}
