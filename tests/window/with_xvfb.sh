#!/usr/bin/env bash
# Runs a command with DISPLAY set to a virtual X server of its own, started for it and stopped
# after it.
#
# Usage: with_xvfb.sh COMMAND [ARG...]
# Exit codes: the command's, or 77 skipped (no Xvfb), 1 when Xvfb does not start.

set -u
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d)
: >"$work/display"
# -noreset: by default the server starts itself afresh whenever its last client leaves, and a
# client that connects meanwhile (the test's child, started just after its parent looked for a
# server and left) finds no display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
display=""
for _ in $(seq 100); do
  display=$(tr -dc 0-9 <"$work/display")
  [[ -n $display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $display ]] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
DISPLAY=":$display" "$@"
