# The common ground of the target suites, sourced by each: the suite runs itself again inside a
# private Secret Service, starts the local site, gives every case a fresh sandbox profile with the
# simulated Windows toolbox, and drives commands through `quorvane-setup-dev call` as the page
# would. Every key a suite uses contains "Zq9x"; it must never reach stderr in clear.
#
# The suite sets nothing before sourcing; afterwards it has: source_dir, host, authority, toolbox,
# site, work, system_bin, and the functions below. Inside a case: profile, home, state, calls.

source_dir="${QV_SOURCE_DIR:?}"
host="${QV_DEV_HOST:?}"
authority="${QV_TEST_AUTHORITY_DIR:?}"
services="${QV_TEST_SERVICES:?}"
toolbox="$source_dir/tests/fixtures/toolbox"

if [[ ${1:-} != --inside-keyring ]]; then
  for tool in jq curl cmp timeout; do
    command -v "$tool" >/dev/null || {
      echo "missing $tool (scripts/install-deps.sh installs it)"
      exit 1
    }
  done
  suite_work=$(mktemp -d)
  trap 'rm -rf "$suite_work"' EXIT
  suite_status=0
  QV_WORK="$suite_work" "$source_dir/tests/integration/support/in-private-keyring.sh" \
    bash "$0" --inside-keyring || suite_status=$?
  exit "$suite_status"
fi

work="$QV_WORK"
source "$source_dir/tests/integration/support/expectations.sh"
source "$source_dir/tests/integration/support/sandbox-programs.sh"
# The system programs every profile's PATH ends with; nothing of the machine's own PATH.
system_bin="$work/system-bin"
make_sandbox_programs "$system_bin"
unset ANTHROPIC_API_KEY
# Commands run with the simulated machine's PATH only, so the time limit is named by its path.
timeout_program=$(command -v timeout)

# The site: every path is a 404 until a case scripts it.
coproc SITE { exec "$services" --cert "$authority/server.pem" --key "$authority/server.key" --port 0; }
site_pid=$SITE_PID
trap 'kill "$site_pid" 2>/dev/null || true' EXIT
read -r -t 20 ready site_port <&"${SITE[0]}"
[[ $ready == ready ]] || {
  echo "the site service did not start"
  exit 1
}
site="https://127.0.0.1:$site_port"

source "$source_dir/tests/integration/support/services-control.sh"

# A fresh profile and simulated machine: PROGRAMS are the toolbox programs on its PATH.
begin_profile() { # NAME PROGRAMS...
  case_name=$1
  shift
  profile="$work/profiles/$(echo "$case_name" | tr -c 'a-z0-9\n' '-')"
  rm -rf "$profile"
  mkdir -p "$profile/home" "$profile/local" "$profile/tmp" "$profile/machine/scenario" \
    "$profile/npm-bin" "$profile/bin"
  local program
  for program in "$@"; do ln -s "$toolbox/$program" "$profile/bin/$program"; done
  home="$profile/home"
  state="$profile/local/Quorvane Setup/state.json"
  calls="$profile/machine/calls.jsonl"
}

# The environment of a command in the profile; variables named in `pass_variables` are passed
# on when set (even empty).
pass_variables=()
profile_env() {
  local -a env=(PATH="$profile/bin:$profile/npm-bin:$system_bin" HOME="$home" USERPROFILE="$home"
    LOCALAPPDATA="$profile/local" TMPDIR="$profile/tmp" QV_TOOLBOX_STATE="$profile/machine"
    QV_TOOLBOX_NPM_BIN="$profile/npm-bin" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
    GNOME_KEYRING_CONTROL="${GNOME_KEYRING_CONTROL:-}" QV_DEV_SITE_URL="$site")
  local name
  for name in "${pass_variables[@]}"; do
    [[ -v $name ]] && env+=("$name=${!name}")
  done
  # The test run's mark, so that its clean-up finds what the commands started and waits for it.
  [[ -n ${QV_TEST_MARKS:-} ]] && env+=("QV_TEST_MARKS=$QV_TEST_MARKS")
  printf '%s\0' "${env[@]}"
}

# Runs one command in the profile: stdout in $out, the events (step and message) in $events,
# the exit status in $rc. Arguments go through stdin so no key shows in the process list.
call() { # COMMAND JSON
  local -a env
  mapfile -d '' env < <(profile_env)
  set +e
  env -i "${env[@]}" "$timeout_program" 120 "$host" call "$1" - <<<"$2" \
    >"$profile/out" 2>"$profile/err"
  rc=$?
  set -e
  out=$(cat "$profile/out")
  if grep -q 'Zq9x' "$profile/err"; then fail "a key reached stderr"; fi
  events=$( (grep '^{' "$profile/err" || true) | jq -c '[.payload.step, .payload.message]' |
    paste -sd' ' -)
}

