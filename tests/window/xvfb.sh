# Sourced by the window tests: what each needs to start a virtual X server of its own and, for
# the whole sessions, their folder, clean-up and count of failures.

# Skips the test (exit 77) when one of the named tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# start_xvfb WORK SCREEN: starts Xvfb with one screen of SIZExDEPTH SCREEN, its log and the
# display number it reports in the folder WORK, and waits until it is ready. Sets xvfb_pid (for
# the caller's clean-up) and exports DISPLAY; says why and returns 1 when the server does not
# start within 10 s.
start_xvfb() {
  local work=$1 screen=$2 display=""
  : >"$work/display"
  # -noreset: by default the server starts itself afresh whenever its last client leaves, and a
  # client that connects meanwhile (a program started just after the last one ended, slower under
  # an emulator, or a test's child started just after its parent left) finds no display.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$work/display")
    [[ -n $display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $display ]]; then
    echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"
    return 1
  fi
  export DISPLAY=":$display"
}

# begin_session SCREEN: what a whole window session needs first: the folder $work, a clean-up at
# exit that ends the program under test ($app_pid, which the session sets) and the server and
# removes the folder, the count of failures that fail adds to, and the server with one screen of
# SCREEN.
begin_session() {
  work=$(mktemp -d)
  xvfb_pid=""
  app_pid=""
  failures=0
  trap end_session EXIT
  start_xvfb "$work" "$1" || exit 1
}

end_session() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}

# start_window FOLDER COMMAND...: starts the program under test in FOLDER, its standard output
# and errors in $work/out.log and the frames it presents in $work/frames.log (emptied first), and
# waits for its window: sets app_pid and window. In a sanitizer build, leak checking stays off
# here: the desktop's GL and D-Bus libraries leave allocations behind at exit, which would turn
# the exit code non-zero. The window's own code is leak-checked by its unit tests.
start_window() {
  local folder=$1
  shift
  : >"$work/frames.log"
  (cd "$folder" && TILEDEMO_FRAME_LOG="$work/frames.log" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$@" \
    >"$work/out.log" 2>&1 </dev/null) &
  app_pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tail -1)
    [[ -n $window ]] && break
    kill -0 "$app_pid" 2>/dev/null || die "tiledemo ended at start: $(cat "$work/out.log")"
    sleep 0.1
  done
  [[ -n $window ]] || die "no tiledemo window appeared"
}

# A failed check: counted, and the session goes on.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A failure after which the session cannot go on.
die() {
  echo "FAIL: $*"
  exit 1
}
