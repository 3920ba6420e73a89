#!/usr/bin/env bash
# tiledemo in its window on a virtual X server, driven as a user would drive it: the window and
# its 4:3 picture, its minimum size told to the window manager, letterboxing after a resize, the
# view scrolling while Right is held and standing still once it is let go, F12 saving the screen
# into the folder tiledemo was started from and F6 the keys as a script that replays to the same
# frame, each saying so in the title for a while, F5 starting the program again, an error's plain line on
# standard error and in the title while the prompt waits, Esc and the close button both ending
# the program with exit code 0. Reports the CPU the program uses while idle and its redraw rate
# while scrolling.
#
# Usage: window_test.sh TILEDEMO DATA_DIR [EMULATOR...]
# EMULATOR, for a cross build, is the command that runs the programs (tiledemo, tiledemo-replay).
# Exit codes: 0 pass, 1 fail, 77 skipped (no Xvfb, xdotool, xprop or ImageMagick).

set -u

if [[ $# -lt 2 ]]; then
  echo "usage: $0 TILEDEMO DATA_DIR [EMULATOR...]" >&2
  exit 2
fi
tiledemo=$(realpath "$1")
replay=$(dirname "$tiledemo")/tiledemo-replay
data=$(realpath "$2")
emulator=("${@:3}")

. "$(dirname "$0")/xvfb.sh"
require_tools Xvfb xdotool xprop import convert compare

# --- The session: its folder and clean-up, and a virtual display of its own. ------------------
begin_session 1920x1080x24
echo "Xvfb on $DISPLAY"

clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
frames() { wc -l <"$work/frames.log"; }

# The program runs in a folder of its own: a copy of the sample files, or an empty one.
mkdir -p "$work/run" "$work/empty"
cp "$data/map1.map" "$data/grass.nen" "$data/water.nen" "$work/run/"
folder="$work/run"
program=$tiledemo
args=()

# Starts $program in $folder with the arguments in args.
start_tiledemo() {
  start_window "$folder" "${emulator[@]}" "$program" "${args[@]}"
  # The first frame, then a moment for nothing more to come.
  for _ in $(seq 100); do
    [[ $(frames) -gt 0 ]] && break
    sleep 0.1
  done
  [[ $(frames) -gt 0 ]] || die "tiledemo presented no frame"
  sleep 0.5
}

# Waits for tiledemo to end; fails unless it does so with exit code $2 (default 0).
expect_exit_0() {
  local what=$1 expected=${2:-0}
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "$what: tiledemo still running 5 s later"
    kill -KILL "$app_pid"
  fi
  wait "$app_pid"
  local code=$?
  app_pid=""
  [[ $code -eq $expected ]] || fail "$what: exit code $code; output: $(cat "$work/out.log")"
}

title() { xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'; }
geometry() {  # the window's client size as "W H"
  xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "WIDTH" {w = $2} $1 == "HEIGHT" {h = $2} END {print w, h}'
}
shot() { import -window "$window" "$work/$1.png"; }
# The picture's rectangle inside the window: the box around everything that is not black (the
# sample map has no black at the edges of its view).
picture_box() { convert "$work/$1.png" -format "%@" info:; }
differing_pixels() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }
is_4_3() {  # W H: within a pixel of 4:3
  local d=$(($1 * 3 - $2 * 4))
  [[ ${d#-} -le 4 ]]
}

# --- Run 1: the window, keys, Esc. ---------------------------------------------------------
start_tiledemo
read -r width height < <(geometry)
echo "window $width x $height"
is_4_3 "$width" "$height" || fail "default window $width x $height is not 4:3"
# The window manager is told how small the window may be made.
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q "program specified minimum size: 320 by 240" <<<"$hints" ||
  fail "WM_NORMAL_HINTS has no minimum of 320 x 240: $hints"

shot start
box=$(picture_box start)
echo "picture $box"
[[ $box == "${width}x${height}+0+0" ]] || fail "picture $box does not fill the 4:3 window"

ticks=$(cpu_ticks "$app_pid")
sleep 2
idle_ticks=$(($(cpu_ticks "$app_pid") - ticks))
echo "idle CPU: $((idle_ticks * 100 / (2 * clk_tck)))% ($idle_ticks ticks in 2 s)"

xdotool windowfocus --sync "$window"
first=$(($(frames) + 1))
ticks=$(cpu_ticks "$app_pid")
held_from=$(date +%s%N)
xdotool keydown Right
sleep 0.3
shot held1
sleep 0.3
shot held2
xdotool keyup Right
last=$(frames)
held_ticks=$(($(cpu_ticks "$app_pid") - ticks))
held_ms=$((($(date +%s%N) - held_from) / 1000000))
echo "CPU while Right is held: $((held_ticks * 100000 / (held_ms * clk_tck)))% of one core"
sleep 0.3
shot released1
sleep 0.5
shot released2
[[ $(differing_pixels start held1) -gt 0 ]] || fail "the picture did not change when Right went down"
[[ $(differing_pixels held1 held2) -gt 0 ]] || fail "the picture stopped changing while Right was held"
[[ $(differing_pixels released1 released2) -eq 0 ]] || fail "the picture kept changing after Right was let go"
if [[ $last -gt $first ]]; then
  awk -v a="$first" -v b="$last" \
    'NR == a {t0 = $2; pacing = $3} NR == b {t1 = $2}
     END {printf "redraw rate while Right is held: %.1f frames/s (%d frames, %s)\n",
          (b - a) * 1000 / (t1 - t0), b - a + 1, pacing}' "$work/frames.log"
else
  fail "no frames were presented while Right was held"
fi

# Resized to a wide window: the same 4:3 picture between black bars left and right.
xdotool windowsize "$window" 1200 600
sleep 0.5
shot wide
box=$(picture_box wide)
echo "resized to 1200 x 600: picture $box"
[[ $box == "800x600+200+0" ]] || fail "picture $box in a 1200 x 600 window, expected 800x600+200+0"

# Alt+Enter, with no window manager to ask: the window covers the screen, and a second Alt+Enter
# (with the keypad's Enter) gives back the window and its picture exactly.
xdotool windowsize "$window" "$width" "$height"
sleep 0.5
shot windowed
xdotool windowfocus --sync "$window"
xdotool key alt+Return
sleep 0.5
read -r full_width full_height < <(geometry)
echo "Alt+Enter: $full_width x $full_height"
[[ "$full_width $full_height" == "1920 1080" ]] || fail "Alt+Enter gave $full_width x $full_height"
xdotool key alt+KP_Enter
sleep 0.5
shot windowed_again
read -r again_width again_height < <(geometry)
[[ "$again_width $again_height" == "$width $height" ]] ||
  fail "the second Alt+Enter left $again_width x $again_height, not $width x $height"
[[ $(differing_pixels windowed windowed_again) -eq 0 ]] ||
  fail "the picture after Alt+Enter twice differs from the one before"

xdotool windowfocus --sync "$window"
xdotool key Escape
expect_exit_0 "Esc"

# --- F12: the screen as the next free tiledemo-NNNN.png, the picture a replay shot gives. ----
start_tiledemo
xdotool windowfocus --sync "$window"
xdotool key F12
sleep 0.5
[[ $(title) == "tiledemo: saved tiledemo-0001.png" ]] || fail "after F12 the title is '$(title)'"
xdotool key Escape
expect_exit_0 "Esc after F12"
if [[ -f "$folder/tiledemo-0001.png" ]]; then
  grep -q "saved tiledemo-0001.png" "$work/out.log" || fail "F12 did not say what it wrote"
  (cd "$folder" && printf 'shot %s\n' "$work/replay.png" | "${emulator[@]}" "$replay" -) ||
    fail "tiledemo-replay could not take the same shot"
  [[ $(compare -metric AE "$folder/tiledemo-0001.png" "$work/replay.png" null: 2>&1 |
    cut -d' ' -f1) -eq 0 ]] || fail "the F12 picture differs from the replay's shot"
else
  fail "F12 wrote no tiledemo-0001.png"
fi

# --- F12 with DIR: the screenshot goes into the folder tiledemo was started from. ----------
mkdir -p "$work/started"
folder="$work/started"
args=(../run)
start_tiledemo
xdotool windowfocus --sync "$window"
xdotool key F12
sleep 0.5
xdotool key Escape
expect_exit_0 "Esc after F12 with DIR"
[[ -f "$work/started/tiledemo-0001.png" ]] ||
  fail "F12 with DIR ../run did not save into the folder tiledemo was started from"
[[ -f "$work/run/tiledemo-0002.png" ]] && fail "F12 with DIR ../run saved into DIR"
args=()
folder="$work/run"

# --- F6: the keys so far as tiledemo-0001.txt, which tiledemo-replay plays back to the frame --
# F12 saved at the same moment; the title says so, then is the program's name again.
start_tiledemo
xdotool windowfocus --sync "$window"
xdotool keydown Right
sleep 0.4
xdotool keyup Right
xdotool keydown Down
sleep 0.3
xdotool keyup Down
sleep 0.3
xdotool key F12
xdotool key F6
sleep 0.5
[[ $(title) == "tiledemo: saved tiledemo-0001.txt" ]] || fail "after F6 the title is '$(title)'"
sleep 4.5
[[ $(title) == tiledemo ]] || fail "4 s after F6 the title is still '$(title)'"
xdotool key Escape
expect_exit_0 "Esc after F6"
if [[ -f "$folder/tiledemo-0001.txt" && -f "$folder/tiledemo-0002.png" ]]; then
  grep -q "^bytes E0 4D$" "$folder/tiledemo-0001.txt" || fail "the script has no Right"
  (cd "$folder" && { cat tiledemo-0001.txt; printf 'shot %s\n' "$work/f6.png"; } |
    "${emulator[@]}" "$replay" -) || fail "tiledemo-replay could not play the F6 script"
  [[ $(compare -metric AE "$folder/tiledemo-0002.png" "$work/f6.png" null: 2>&1 |
    cut -d' ' -f1) -eq 0 ]] || fail "the F6 script does not replay to the screen F12 saved"
else
  fail "F6 and F12 wrote no tiledemo-0001.txt and tiledemo-0002.png"
fi

# --- F5: the program starts again, in the same window, at its first frame. ------------------
start_tiledemo
xdotool windowfocus --sync "$window"
xdotool keydown Right
sleep 0.3
xdotool keyup Right
sleep 0.3
shot moved
xdotool key F5
sleep 0.5
shot restarted
kill -0 "$app_pid" 2>/dev/null || fail "F5 ended tiledemo"
[[ $(differing_pixels start moved) -gt 0 ]] || fail "the view did not move before F5"
[[ $(differing_pixels start restarted) -eq 0 ]] ||
  fail "after F5 the picture is not the program's first frame"
xdotool key Escape
expect_exit_0 "Esc after F5"

# The window manager's close button: its WM_DELETE_WINDOW message to the window.
press_close_button() {
  python3 - "$window" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
EOF
}

# --- An error, with no terminal: the report in the window, a key ends it with exit code 1. ---
# The plain line naming the file is on standard error, and in the title, while the prompt
# waits.
folder="$work/empty"
start_tiledemo
shot report
[[ $(convert "$work/report.png" -format "%[fx:maxima.r]" info:) != 0 ]] ||
  fail "nothing of the report shows in the window"
xdotool windowfocus --sync "$window"
sleep 0.3
kill -0 "$app_pid" 2>/dev/null || fail "tiledemo did not wait for a key after its report"
line="tiledemo: map1.map: no such file in $(realpath "$work/empty") ("
grep -qF "$line" "$work/out.log" ||
  fail "while the prompt waits, no line names map1.map and the folder: $(cat "$work/out.log")"
[[ $(title) == "$line"* ]] || fail "while the prompt waits, the title is '$(title)'"
xdotool key space
expect_exit_0 "the prompt's key" 1
grep -q "File not found in module TILEDEMO" "$work/out.log" ||
  fail "the report is not on standard output: $(cat "$work/out.log")"
[[ $(grep -cF "$line" "$work/out.log") -eq 1 ]] ||
  fail "the line naming map1.map is not there exactly once: $(cat "$work/out.log")"

# F5 at the prompt starts the program again, which reads its folder again: now it finds the
# files, and the title is the program's name again.
start_tiledemo
cp "$work/run/map1.map" "$work/run/grass.nen" "$work/run/water.nen" "$work/empty/"
xdotool windowfocus --sync "$window"
xdotool key F5
sleep 0.8
shot restarted_with_files
[[ $(differing_pixels start restarted_with_files) -eq 0 ]] ||
  fail "F5 at the prompt did not start the program again on the folder's files"
[[ $(title) == tiledemo ]] || fail "after F5 the title is still '$(title)'"
xdotool key Escape
expect_exit_0 "Esc after F5 at the prompt"
rm -f "$work/empty/"*

# A folder given on the command line and then removed: the line names it as it was given, and
# does not ask for it as an argument.
mkdir -p "$work/given/w"
cp "$work/run/map1.map" "$work/run/grass.nen" "$work/run/water.nen" "$work/given/w/"
folder="$work/given"
args=(w)
start_tiledemo
rm -rf "$work/given/w"
xdotool windowfocus --sync "$window"
xdotool key F5
line="tiledemo: map1.map: the folder w is not there (tiledemo reads map1.map, grass.nen and"
line+=" water.nen from the folder it is given)"
for _ in $(seq 30); do
  grep -qF "$line" "$work/out.log" && break
  sleep 0.1
done
grep -qF "$line" "$work/out.log" ||
  fail "a folder given and removed is not named as given: $(cat "$work/out.log")"
[[ $(title) == "$line"* ]] || fail "after the given folder went, the title is '$(title)'"
xdotool key space
expect_exit_0 "the prompt's key after the given folder went" 1
args=()
folder="$work/empty"

# A map that takes long to read (500 MB of one number): the window goes on taking its events
# meanwhile, the title says what is being read, and Esc ends the program at once, with exit
# code 0 as after Esc, and so does closing the window.
mkdir -p "$work/huge"
cp "$work/run/grass.nen" "$work/run/water.nen" "$work/huge/"
head -c 500M /dev/zero | tr '\0' 1 >"$work/huge/map1.map"
folder="$work/huge"
for how in Esc close; do
  start_window "$folder" "${emulator[@]}" "$program"
  for _ in $(seq 100); do
    [[ $(title) == "tiledemo: reading map1.map"* ]] && break
    sleep 0.02
  done
  [[ $(title) == "tiledemo: reading map1.map"* ]] ||
    fail "while map1.map is read, the title is '$(title)'"
  if [[ $how == Esc ]]; then
    xdotool windowfocus --sync "$window" key Escape
  else
    press_close_button || fail "could not send WM_DELETE_WINDOW"
  fi
  for _ in $(seq 25); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$how during the long read did not end tiledemo in 0.5 s"
  expect_exit_0 "$how during the long read"
done
rm -rf "$work/huge"
folder="$work/empty"

# An installed tiledemo names its sample folder in the line.
mkdir -p "$work/prefix/bin" "$work/prefix/share/tiledemo"
cp "$tiledemo" "$work/prefix/bin/tiledemo"
cp "$work/run/map1.map" "$work/run/grass.nen" "$work/run/water.nen" "$work/prefix/share/tiledemo/"
program="$work/prefix/bin/tiledemo"
start_tiledemo
sleep 0.3
grep -qF "as in: tiledemo $(realpath "$work/prefix/share/tiledemo") for the samples" "$work/out.log" ||
  fail "an installed tiledemo does not name its samples: $(cat "$work/out.log")"
xdotool windowfocus --sync "$window"
xdotool key space
expect_exit_0 "the installed tiledemo's prompt" 1
program=$tiledemo
folder="$work/run"

# --- Run 2: the close button (the window manager's WM_DELETE_WINDOW message). ---------------
if command -v python3 >/dev/null 2>&1; then
  start_tiledemo
  press_close_button || fail "could not send WM_DELETE_WINDOW"
  expect_exit_0 "close button"
else
  echo "close button not checked: no python3 to send WM_DELETE_WINDOW"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS"
