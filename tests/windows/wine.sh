# What every Wine suite needs: the wine64 program, and Linux paths as Wine shows them. Sourced.

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64

# Wine shows the Unix root as drive Z:.
win() { # LINUX-PATH: the path as Wine shows it
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# The prefix's user Path as `reg query` shows it: "TYPE TEXT", or nothing when there is none.
# Suites that let the product change it give it back, since later suites share the prefix.
saved_user_path() {
  { "$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null || true; } | sed 's/\r$//' |
    sed -n 's/^ *[Pp][Aa][Tt][Hh] *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
restore_user_path() { # SAVED: what saved_user_path gave
  if [[ -n $1 ]]; then
    "$wine" reg add 'HKCU\Environment' /v Path /t "${1%% *}" /d "${1#* }" /f >/dev/null 2>&1
  else
    "$wine" reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1 || true
  fi
}
