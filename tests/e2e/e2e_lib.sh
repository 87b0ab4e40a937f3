# Shared by the end-to-end scripts (sourced, not run): failing with a
# message, the clock in milliseconds, stopping a process, a virtual X server,
# and waiting for a program's window and for its end.

fail() {
  echo "e2e: FAIL: $*" >&2
  exit 1
}

now_ms() { date +%s%3N; }

# stop PID: asks the process to end, and kills it when it is still there
# after two seconds (SDL turns SIGTERM into a quit event, which a program
# whose message pump is stuck never sees).
stop() {
  kill -0 "$1" 2>/dev/null || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
}

# start_xvfb OUTDIR: Xvfb at 640x480x24 on a display number it picks itself
# and writes to the pipe; sets xvfb_pid and exports DISPLAY.
start_xvfb() {
  local display_file="$1/display"
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" 2>"$1/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || fail "Xvfb did not start (see $1/xvfb.log)"
  export DISPLAY=":$(head -n1 "$display_file")"
  echo "e2e: Xvfb on $DISPLAY"
}

# wait_for_window PID WHAT ERRFILE: waits up to ten seconds for a visible
# window named "mornbrake"; fails when the process ends first.
wait_for_window() {
  for _ in $(seq 100); do
    if xdotool search --onlyvisible --name '^mornbrake$' >/dev/null 2>&1; then return 0; fi
    kill -0 "$1" 2>/dev/null || fail "$2 ended before its window was shown: $(cat "$3")"
    sleep 0.1
  done
  fail "no $2 window appeared"
}

# wait_for_exit PID MS: waits up to MS milliseconds for the process to end;
# sets exit_status to its status, or leaves it empty when it still runs.
wait_for_exit() {
  local start
  start=$(now_ms)
  exit_status=
  while [ $(( $(now_ms) - start )) -lt "$2" ]; do
    if ! kill -0 "$1" 2>/dev/null; then
      set +e
      wait "$1"
      exit_status=$?
      set -e
      return 0
    fi
    sleep 0.02
  done
}
