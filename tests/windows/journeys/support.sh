# The common ground of the Windows target journeys, sourced by each inside the prefix of
# scripts/windows-tests.sh: the developer host runs under Wine from a sandbox whose folder names
# hold spaces, both apostrophes and accented letters; the Windows toolbox (qv-toolbox-shim.exe
# under each program's name, powershell.exe in the prefix's system folder) forwards every call to
# the bash toolbox through tests/windows/toolbox/forwarder.mjs. The second local service plays the
# site. Every key contains "Zq9x"; it must never reach stderr in clear.
#
# Usage of a journey: JOURNEY.sh DEV_EXE SHIM_EXE AUTHORITY_DIR
# Afterwards: source_dir, toolbox, site, gateway, root, the functions below and those of
# tests/integration/support/expectations.sh. Inside a case: profile, home, state, calls (Linux
# paths) and whome, wlocal (the same folders as the product names them).

built_dev=${1:?}
shim=${2:?}
authority=${3:?}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
toolbox="$source_dir/tests/fixtures/toolbox"
source "$source_dir/tests/integration/support/expectations.sh"

if [[ -z ${QV_WIN_SERVICE_A:-} || -z ${QV_WIN_SERVICE_B:-} || -z ${WINEPREFIX:-} ]]; then
  echo "no Wine prefix with local HTTPS services (scripts/windows-tests.sh makes them)"
  exit 77
fi
gateway=$QV_WIN_SERVICE_A
site=$QV_WIN_SERVICE_B
source "$source_dir/tests/windows/wine.sh"
# Wine reads Linux text (arguments, environment, file names) in the locale's character set.
export LC_ALL=C.UTF-8

work=$(mktemp -d)
# Spaces, an ASCII and a typographic apostrophe, accented letters: every path the product builds
# from the profile carries them.
root="$work/Usuário José/O'Brien’s tools"
mkdir -p "$root/Downloads"
dev="$root/Downloads/quorvane-setup-dev.exe"
cp "$built_dev" "$dev"
runner="$root/qv-profile-run.exe"
cp "$shim" "$runner"

# PowerShell is always started from the system folder: ours replaces Wine's stub there for the
# journey, and Wine's comes back afterwards.
system_powershell="$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
mkdir -p "$(dirname "$system_powershell")"
[[ -e $system_powershell ]] && cp "$system_powershell" "$work/wine-powershell.exe"
cp "$shim" "$system_powershell"

# The bash toolbox's PATH ends with a system folder of the journey's own, never the machine's.
source "$source_dir/tests/integration/support/sandbox-programs.sh"
make_sandbox_programs "$work/system-bin"
coproc FORWARDER {
  exec node "$source_dir/tests/windows/toolbox/forwarder.mjs" "$toolbox" "$shim" "$work/system-bin"
}
forwarder_pid=$FORWARDER_PID
forwarder_in=${FORWARDER[1]}
finish() {
  # Its input closed, the forwarder ends.
  eval "exec $forwarder_in>&-"
  wait "$forwarder_pid" 2>/dev/null || true
  if [[ -e $work/wine-powershell.exe ]]; then
    cp "$work/wine-powershell.exe" "$system_powershell"
  else
    rm -f "$system_powershell"
  fi
  # A Windows grandchild's copy of the toolbox program, made beside PowerShell.
  rm -f "$(dirname "$system_powershell")/qv-toolbox-sleep.exe"
  rm -rf "$work"
}
trap finish EXIT
read -r -t 60 ready forward_port <&"${FORWARDER[0]}" || true
[[ ${ready:-} == ready ]] || {
  echo "the toolbox forwarder did not start"
  exit 1
}

json() { # TEXT: as a JSON string
  jq -cn --arg s "$1" '$s'
}

source "$source_dir/tests/integration/support/services-control.sh"

# A fresh profile and simulated machine: PROGRAMS are the Windows toolbox's programs in a folder
# first on its PATH (powershell.exe is always there, in the system folder). `profile_parent`, when
# set, holds the profile instead of the sandbox root.
begin_profile() { # NAME PROGRAMS...
  case_name=$1
  shift
  profile="${profile_parent:-$root/profiles}/$(echo "$case_name" | tr -c 'a-z0-9\n' '-')"
  rm -rf "$profile"
  mkdir -p "$profile/home" "$profile/local" "$profile/tmp" "$profile/machine/scenario" \
    "$profile/npm-bin" "$profile/bin"
  local program
  for program in "$@"; do cp "$shim" "$profile/bin/$program"; done
  home="$profile/home"
  whome=$(win "$home")
  wlocal=$(win "$profile/local")
  state="$profile/local/Quorvane Setup/state.json"
  calls="$profile/machine/calls.jsonl"
  windows_calls="$profile/machine/windows-calls.jsonl"
}

# Runs one command in the profile, as target-suite.sh's `call` does on Linux: stdout in $out,
# the events in $events, the exit status in $rc; variables named in `pass_variables` are passed
# on when set. Wine sets the user folders itself for a program
# started from Linux, so qv-profile-run.exe sets the profile's before starting the host.
pass_variables=()
call() { # COMMAND JSON
  local -a extra=()
  local name seen=0
  for name in "${pass_variables[@]}"; do
    [[ -v $name ]] && extra+=("$name=${!name}")
  done
  [[ -f $windows_calls ]] && seen=$(wc -l <"$windows_calls")
  set +e
  env "${extra[@]}" WINEPATH="$(win "$profile/bin");$(win "$profile/npm-bin")" \
    QV_PROFILE_USERPROFILE="$whome" QV_PROFILE_LOCALAPPDATA="$wlocal" \
    QV_PROFILE_APPDATA="$whome\\AppData\\Roaming" \
    QV_PROFILE_TEMP="$(win "$profile/tmp")" QV_PROFILE_TMP="$(win "$profile/tmp")" \
    QV_TOOLBOX_STATE="$profile/machine" QV_TOOLBOX_NPM_BIN="$(win "$profile/npm-bin")" \
    QV_TOOLBOX_FORWARD="$forward_port" QV_DEV_SITE_URL="$site" \
    timeout 300 "$wine" "$runner" "$dev" call "$1" - <<<"$2" >"$profile/out" 2>"$profile/err"
  rc=$?
  set -e
  out=$(sed 's/\r$//' "$profile/out")
  # The host always answers; no answer at all is shown with what it said on stderr.
  [[ -n $out ]] || echo "no answer to $1 (exit $rc): $(grep -v '^{' "$profile/err" | tail -5)"
  if grep -q 'Zq9x' "$profile/err"; then fail "a key reached stderr"; fi
  events=$( (grep '^{' "$profile/err" || true) | sed 's/\r$//' |
    jq -c '[.payload.step, .payload.message]' | paste -sd' ' -)
  expect_own_windows_path "$seen"
}
# The Windows programs the product started (from the SEEN+1st recorded call on) saw a PATH of the
# sandbox's and the prefix's folders only: nothing of the Linux machine, where its own tools are.
# The prefix's own drive C: holds none of the machine's folders (they are reached through Z:), so
# its folders pass, the user's saved Path among them (a WindowsApps folder, say).
expect_own_windows_path() { # SEEN
  [[ -f $windows_calls ]] || return 0
  local folder sandbox
  sandbox=$(win "$root")
  while IFS= read -r folder; do
    case ${folder,,} in
      "" | "${sandbox,,}"\\* | 'c:\'*) ;;
      *) fail "a Windows program the product started had $folder on its PATH" ;;
    esac
  done < <(tail -n +"$(($1 + 1))" "$windows_calls" | jq -r '.env.PATH | split(";")[]' | sort -u)
}

# What Windows gave each call of PROGRAM (its file name, lower case): the arguments the system's
# parser read, one JSON array per line.
windows_argv_of() { # PROGRAM
  [[ -f "$windows_calls" ]] || return 0
  jq -c --arg p "$1" 'select(.program == $p) | .argv' "$windows_calls"
}
# Waits (a generous bound that only stops a hang) until FILE has COUNT lines.
await_lines() { # FILE COUNT
  for _ in $(seq 600); do
    [[ -f $1 ]] && (($(wc -l <"$1") >= $2)) && return 0
    sleep 0.1
  done
  fail "$1 never reached $2 lines"
}
