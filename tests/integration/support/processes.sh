# Sourced, never run. Ending everything a test script started: after `qv_mark_processes`, each
# process this shell starts carries a mark in its environment that whatever it starts in turn
# inherits (daemons that leave the session, Wine's processes, grandchildren of the toolbox).
# `qv_end_marked` signals every process with the mark and waits until none runs, so the script's
# folders are removed only when nothing writes in them any more.

qv_mark_processes() {
  QV_OWN_MARK="qv-$$-$RANDOM$RANDOM"
  export QV_TEST_MARKS="${QV_TEST_MARKS:+$QV_TEST_MARKS }$QV_OWN_MARK"
}

# Running processes whose environment carries MARK, one id a line.
qv_marked_pids() { # MARK
  local file pid task line state
  # grep -z reads the NUL-separated environment one variable a line; grep itself is left unmarked.
  for file in $(QV_TEST_MARKS= grep -lzE "^QV_TEST_MARKS=(.* )?$1( .*)?$" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    # A zombie leader whose other threads still run has not ended yet.
    for task in /proc/"$pid"/task/*/stat; do
      { line=$(<"$task"); } 2>/dev/null || continue
      state=${line##*) }
      state=${state%% *}
      if [[ $state != [ZX] ]]; then
        echo "$pid"
        break
      fi
    done
  done
}

# Ends every process carrying MARK: SIGTERM, SIGKILL after 10 s, and waits until none runs; after
# 120 s it says which still run and fails.
qv_end_marked() { # MARK WHAT
  (
    # The scan's own programs must not carry the mark they look for.
    unset QV_TEST_MARKS
    start=$SECONDS
    while :; do
      mapfile -t pids < <(qv_marked_pids "$1")
      ((${#pids[@]})) || exit 0
      if ((SECONDS - start > 120)); then
        echo "$2: processes still running after 120 s:" >&2
        ps -o pid=,args= -p "$(IFS=,; echo "${pids[*]}")" >&2 || true
        exit 1
      fi
      if ((SECONDS - start >= 10)); then
        kill -KILL "${pids[@]}" 2>/dev/null || true
      else
        kill -TERM "${pids[@]}" 2>/dev/null || true
      fi
      sleep 0.1
    done
  )
}
