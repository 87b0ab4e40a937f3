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

# start_xvfb OUTDIR [WxH]: Xvfb with one screen of WxH (640x480 unless
# given) at 24 bits, no window manager, on a display number it picks itself
# and writes to the pipe; sets xvfb_pid and exports DISPLAY.
start_xvfb() {
  local display_file="$1/display"
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 "${2:-640x480}x24" -nolisten tcp 3>"$display_file" 2>"$1/xvfb.log" &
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
# window named "mornbrake" (or, for play with no terminal, "mornbrake: "
# and its status); fails when the process ends first.
wait_for_window() {
  for _ in $(seq 100); do
    if xdotool search --onlyvisible --name '^mornbrake(: .*)?$' >/dev/null 2>&1; then return 0; fi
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

# check_title_screen PNG: a 640x480 screen after the title: rows 0..59 and
# 420..479 black, and in between only colours of the demo's palette, at
# least 16 of them.
check_title_screen() {
  local shot=$1 band extra picture count strangers
  for band in 640x60+0+0 640x60+0+420; do
    extra=$(region_colours "$shot" "$band" | grep -v '^0 0 0$' || true)
    [ -z "$extra" ] || fail "rows of band $band are not all black: $(echo "$extra" | head -3 | tr '\n' ';')"
  done
  # The palette: i = 0..127 is (2i, i, 0); i = 128..255 is (255, i, 2(i - 128)).
  picture=$(region_colours "$shot" 640x360+0+60)
  count=$(echo "$picture" | wc -l)
  strangers=$(echo "$picture" | awk '{
    r = $1; g = $2; b = $3
    ok = (g <= 127 && r == 2 * g && b == 0) || (g >= 128 && r == 255 && b == 2 * (g - 128))
    if (!ok) print
  }')
  [ -z "$strangers" ] || fail "colours outside the palette: $(echo "$strangers" | head -3 | tr '\n' ';')"
  [ "$count" -ge 16 ] || fail "the picture has only $count colours"
  echo "e2e: screenshot ok: black bands, $count palette colours in the picture"
}

# region_colours PNG GEOMETRY: the unique colours of a region, one "r g b"
# line each.
region_colours() {
  convert "$1" -crop "$2" +repage -alpha off -depth 8 -unique-colors txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
