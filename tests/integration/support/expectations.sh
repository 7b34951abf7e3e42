# What a target suite checks, shared by the Linux suites (target-suite.sh) and the Windows
# journeys (tests/windows/journeys/support.sh). Sourced; a case sets case_name and calls.

failures=0
case_name=""
fail() {
  echo "FAILED [$case_name]: $*"
  failures=$((failures + 1))
}

expect_eq() { # WHAT ACTUAL EXPECTED
  if [[ "$2" != "$3" ]]; then
    fail "$1"
    echo "  expected: $3"
    echo "  actual:   $2"
  fi
}
expect_answer() { # RC OUTPUT
  expect_eq "exit status" "$rc" "$1"
  expect_eq "answer" "$out" "$2"
}
expect_file() { # PATH EXPECTED-FILE
  if ! cmp -s "$1" "$2"; then
    fail "$1 differs from $(basename "$2")"
    diff <(cat "$2") <(cat "$1" 2>&1) | head -20 || true
  fi
}
# The arguments of every call of PROGRAM on the simulated machine, one JSON array per line.
# What the product puts before every -Command script (UTF-8 output), as src/system/include/system/processes/powershell.h.
ps_preamble='try{[Console]::OutputEncoding=[Text.UTF8Encoding]::new($false)}catch{};'
# A -Command script without the preamble; one that lacks it is marked so a comparison fails.
ps_script() { # SCRIPT
  if [[ $1 == "$ps_preamble"* ]]; then printf '%s\n' "${1#"$ps_preamble"}"; else printf 'NO PREAMBLE: %s\n' "$1"; fi
}
calls_of() { # PROGRAM
  [[ -f "$calls" ]] || return 0
  jq -c --arg p "$1" 'select(.program == $p) | .argv' "$calls"
}
# How many timestamped backups of FILE lie next to it.
backups_of() { # FILE
  (cd "$(dirname "$1")" && ls -1 | grep -c "^$(basename "$1")\.bak-[0-9]\{8\}-[0-9]\{6\}\(-[0-9]\+\)\?$" || true)
}

end_suite() { # NAME
  if ((failures)); then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1: all cases passed"
}
