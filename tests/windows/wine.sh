# What every Wine suite needs: the wine64 program, and Linux paths as Wine shows them. Sourced.

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64

# Wine shows the Unix root as drive Z:.
win() { # LINUX-PATH: the path as Wine shows it
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}
