#!/usr/bin/env bash
# tiledemo --watch in its window on a virtual X server: after Right has been held for a second,
# a new map1.map renamed into place shows the frame tiledemo-replay draws for the new map after
# the same keys (the time from the save to that frame is reported, not judged); a broken map shows the program's report, and the save
# that fixes it brings that frame back. The same with --map level.tmx --tiles tileset.png and a
# save by the Tiled editor itself (tiled --export-map over the file).
#
# Usage: watch_test.sh TILEDEMO DATA_DIR
# Exit codes: 0 pass, 1 fail, 77 skipped (no Xvfb, xdotool, xprop or ImageMagick).

set -u

if [[ $# -ne 2 ]]; then
  echo "usage: $0 TILEDEMO DATA_DIR" >&2
  exit 2
fi
tiledemo=$(realpath "$1")
data=$(realpath "$2")
bin=$(dirname "$tiledemo")
replay=$bin/tiledemo-replay
assets=$bin/tiledemo-assets

. "$(dirname "$0")/xvfb.sh"
require_tools Xvfb xdotool xprop compare

# --- The session: its folder and clean-up, and a virtual display of its own. ------------------
begin_session 1280x1024x24

# Starts tiledemo --watch in $1 with the further arguments given.
start_watching() {
  local folder=$1
  shift
  start_window "$folder" "$tiledemo" --watch "$@"
  for _ in $(seq 100); do
    [[ -s $work/frames.log ]] && break
    sleep 0.1
  done
  sleep 0.5
}

stop_watching() {
  xdotool windowfocus --sync "$window"
  xdotool key Escape
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$app_pid"
  local code=$?
  app_pid=""
  [[ $code -eq 0 ]] || fail "Esc ended the watch with exit code $code: $(cat "$work/out.log")"
}

title() { xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p'; }
same_picture() { [[ $(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1) == 0 ]]; }
caught_up() { grep -c "caught up" "$work/out.log"; }

# F12 into $1/tiledemo-NNNN.png, the next free name; prints the name.
screenshot() {
  local before
  before=$(ls "$1"/tiledemo-*.png 2>/dev/null | wc -l)
  xdotool windowfocus --sync "$window"
  xdotool key F12
  for _ in $(seq 50); do
    [[ $(ls "$1"/tiledemo-*.png 2>/dev/null | wc -l) -gt $before ]] && break
    sleep 0.1
  done
  ls "$1"/tiledemo-*.png | tail -1
}

# Holds Right for a second, then lets it go.
hold_right() {
  xdotool windowfocus --sync "$window"
  xdotool keydown Right
  sleep 1
  xdotool keyup Right
  sleep 0.3
}

# How many passes Right was held for to give the picture $2 on the files in folder $1: the
# replay's shot after each pass with Right down, until one is the same.
held_passes() {
  local folder=$1 picture=$2 n
  mkdir -p "$work/shots"
  rm -f "$work/shots/"*
  {
    echo "press Right"
    for n in $(seq 1 300); do echo "run 1"; echo "shot $work/shots/$n.png"; done
  } | (cd "$folder" && "$replay" -) >/dev/null
  for n in $(seq 1 300); do
    if same_picture "$work/shots/$n.png" "$picture"; then
      echo "$n"
      return
    fi
  done
  echo 0
}

# The replay's frame on the files in folder $1 after Right held for $2 passes, into $3.
replay_frame() {
  printf 'press Right\nrun %s\nshot %s\n' "$2" "$3" | (cd "$1" && "$replay" -) >/dev/null
}

# Waits for the catch-up after a save (the count of "caught up" lines passing $1), for up to
# 5 s; prints the milliseconds from the save to the line, -1 when none came.
wait_caught_up() {
  local count=$1 from=$2
  for _ in $(seq 500); do
    [[ $(caught_up) -gt $count ]] && break
    sleep 0.01
  done
  [[ $(caught_up) -gt $count ]] || { echo -1; return; }
  echo $((($(date +%s%N) - from) / 1000000))
}

# --- The program's own files, saved by rename. ---------------------------------------------
run=$work/run
mkdir -p "$run" "$work/new" "$work/expected"
cp "$data/map1.map" "$data/grass.nen" "$data/water.nen" "$run/"
# The new map: grass and water change places.
cp "$data/grass.nen" "$data/water.nen" "$work/new/"
tr 12 21 <"$data/map1.map" >"$work/new/map1.map"

start_watching "$run"
[[ $(title) == "tiledemo: watching map1.map, grass.nen, water.nen in ." ]] ||
  fail "the title does not say what is watched: '$(title)'"
hold_right
before=$(screenshot "$run")
held=$(held_passes "$run" "$before")
echo "Right held for $held passes"
[[ $held -gt 0 ]] || fail "no replay of the old map gives the picture before the save"
replay_frame "$work/new" "$held" "$work/expected/new.png"

count=$(caught_up)
cp "$work/new/map1.map" "$run/.map1.map.new"
from=$(date +%s%N)
mv "$run/.map1.map.new" "$run/map1.map"
ms=$(wait_caught_up "$count" "$from")
echo "save by rename to the new frame: $ms ms ($(grep "caught up" "$work/out.log" | tail -1))"
[[ $ms -ge 0 ]] || fail "no catch-up after map1.map was replaced: $(cat "$work/out.log")"
after=$(screenshot "$run")
same_picture "$after" "$work/expected/new.png" ||
  fail "after the save the picture is not the replay's of the new map after the same keys"

# Twenty more saves by rename, each back and forth between the two maps: the time from each
# save to its frame as the window measures it (from the moment the save's events are taken,
# which the window wakes for at once), for docs/MEASUREMENTS.md's figures; no timing is asserted.
for i in $(seq 20); do
  count=$(caught_up)
  if ((i % 2)); then cp "$data/map1.map" "$run/.m"; else cp "$work/new/map1.map" "$run/.m"; fi
  mv "$run/.m" "$run/map1.map"
  [[ $(wait_caught_up "$count" "$(date +%s%N)") -ge 0 ]] || fail "no catch-up after save $i"
done
grep "caught up" "$work/out.log" | tail -n 20 |
  sed -n 's/.*; \([0-9.]*\) \(ms\|µs\) from the save.*/\1 \2/p' |
  awk '{ print ($2 == "ms" ? $1 : $1 / 1000) }' | sort -n |
  awk '{ t[NR] = $1 } END { printf "20 saves by rename to their frames: median %s ms, 95th percentile %s ms, most %s ms\n", t[10], t[19], t[20] }'
cp "$work/new/map1.map" "$run/.m"
mv "$run/.m" "$run/map1.map"
sleep 0.3

# A broken map: the program's report, in the window and its title.
printf '1,1,x\r\n' >"$run/.map1.map.new"
mv "$run/.map1.map.new" "$run/map1.map"
for _ in $(seq 50); do
  [[ $(title) == "tiledemo: map1.map"* ]] && break
  sleep 0.05
done
[[ $(title) == "tiledemo: map1.map"* ]] || fail "a broken map does not name itself in the title: '$(title)'"
kill -0 "$app_pid" 2>/dev/null || fail "a broken map ended the watch"
# The save that fixes it brings the frame back.
count=$(caught_up)
cp "$work/new/map1.map" "$run/.map1.map.new"
mv "$run/.map1.map.new" "$run/map1.map"
ms=$(wait_caught_up "$count" "$(date +%s%N)")
[[ $ms -ge 0 ]] || fail "no catch-up after the broken map was fixed: $(cat "$work/out.log")"
fixed=$(screenshot "$run")
same_picture "$fixed" "$work/expected/new.png" ||
  fail "after the fix the picture is not the replay's of the new map after the same keys"
stop_watching

# --- A Tiled map and tileset, saved by the Tiled editor. -----------------------------------
if command -v tiled >/dev/null 2>&1; then
  level=$work/level
  mkdir -p "$level"
  "$assets" map2tmx "$data/map1.map" "$level/level.tmx" --tiles "$data" >/dev/null
  "$assets" map2tmx "$work/new/map1.map" "$work/other.tmx" --tiles "$data" >/dev/null
  start_watching "$level" --map level.tmx --tiles level-tiles.png
  [[ $(title) == "tiledemo: watching level.tmx, level-tiles.png; level.tmx: rows 42-49"* ]] ||
    fail "the title does not say what is watched: '$(title)'"
  hold_right
  before=$(screenshot "$level")
  held=$(held_passes "$data" "$before")
  echo "Right held for $held passes over level.tmx"
  [[ $held -gt 0 ]] || fail "no replay of the map gives the picture of level.tmx before the save"
  replay_frame "$work/new" "$held" "$work/expected/tiled.png"
  count=$(caught_up)
  from=$(date +%s%N)
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work tiled --export-map "$work/other.tmx" \
    "$level/level.tmx" >/dev/null 2>&1 || fail "tiled could not save level.tmx"
  ms=$(wait_caught_up "$count" "$from")
  echo "Tiled's save to the new frame: $ms ms ($(grep "caught up" "$work/out.log" | tail -1))"
  [[ $ms -ge 0 ]] || fail "no catch-up after Tiled's save: $(cat "$work/out.log")"
  after=$(screenshot "$level")
  same_picture "$after" "$work/expected/tiled.png" ||
    fail "after Tiled's save the picture is not the replay's of the new map after the same keys"
  # A map that does not convert keeps the last good frame and says why in the title.
  printf '<map width="7"' >"$level/level.tmx"
  for _ in $(seq 50); do
    [[ $(title) == "tiledemo: level.tmx"* ]] && break
    sleep 0.05
  done
  [[ $(title) == "tiledemo: level.tmx"* ]] || fail "a broken level.tmx is not in the title: '$(title)'"
  kept=$(screenshot "$level")
  same_picture "$kept" "$work/expected/tiled.png" || fail "a broken level.tmx did not keep the last frame"
  stop_watching

  # Started on a map that does not convert: the title says why (not the report of a map1.map
  # the folder does not hold), and Tiled's save that mends it starts the program on it.
  cp "$data/map1.map" "$level/map1.map"  # what the program must not read in place of level.tmx
  start_watching "$level" --map level.tmx --tiles level-tiles.png
  [[ $(title) == "tiledemo: level.tmx"* ]] || fail "started on a broken level.tmx, the title is '$(title)'"
  count=$(caught_up)
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work tiled --export-map "$work/other.tmx" \
    "$level/level.tmx" >/dev/null 2>&1 || fail "tiled could not save level.tmx"
  [[ $(wait_caught_up "$count" "$(date +%s%N)") -ge 0 ]] || fail "no run after the mending save"
  printf 'shot %s\n' "$work/expected/first.png" | (cd "$work/new" && "$replay" -) >/dev/null
  mended=$(screenshot "$level")
  same_picture "$mended" "$work/expected/first.png" ||
    fail "after the mending save the picture is not the new map's first frame"
  stop_watching
else
  echo "the Tiled editor's save not checked: no tiled"
fi

# --- A watched folder removed and made again, and a map that is a link into another folder. --
# The folder is given by name, as git checkout or an editor leaves it: gone, the title says the
# watch waits for it; made again, it counts as a save, and so does every later save in it.
parent=$work/parent
mkdir -p "$parent/w" "$parent/real"
cp "$data/map1.map" "$data/grass.nen" "$data/water.nen" "$parent/w/"
start_watching "$parent" w
rm -rf "$parent/w"
for _ in $(seq 100); do
  [[ $(title) == "tiledemo: waiting for w" ]] && break
  sleep 0.02
done
[[ $(title) == "tiledemo: waiting for w" ]] || fail "with its folder gone, the title is '$(title)'"
count=$(caught_up)
mkdir "$parent/w"
cp "$data/grass.nen" "$data/water.nen" "$work/new/map1.map" "$parent/w/"
[[ $(wait_caught_up "$count" "$(date +%s%N)") -ge 0 ]] ||
  fail "the folder made again was not seen: $(cat "$work/out.log")"
[[ $(title) == "tiledemo: watching map1.map, grass.nen, water.nen in w" ]] ||
  fail "with its folder back, the title is '$(title)'"
count=$(caught_up)
cp "$data/map1.map" "$parent/w/.m"
mv "$parent/w/.m" "$parent/w/map1.map"
[[ $(wait_caught_up "$count" "$(date +%s%N)") -ge 0 ]] ||
  fail "a save in the folder made again was not seen: $(cat "$work/out.log")"
# map1.map a link to ../real/map1.map: a save to the target is a save.
cp "$data/map1.map" "$parent/real/map1.map"
count=$(caught_up)
ln -sf ../real/map1.map "$parent/w/map1.map"
[[ $(wait_caught_up "$count" "$(date +%s%N)") -ge 0 ]] || fail "the link put in place was not seen"
count=$(caught_up)
cp "$work/new/map1.map" "$parent/real/.m"
mv "$parent/real/.m" "$parent/real/map1.map"
[[ $(wait_caught_up "$count" "$(date +%s%N)") -ge 0 ]] ||
  fail "a save to the link's target was not seen: $(cat "$work/out.log")"
stop_watching

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS"
