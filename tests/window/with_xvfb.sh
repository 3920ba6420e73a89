#!/usr/bin/env bash
# Runs a command with DISPLAY set to a virtual X server of its own, started for it and stopped
# after it.
#
# Usage: with_xvfb.sh COMMAND [ARG...]
# Exit codes: the command's, or 77 skipped (no Xvfb), 1 when Xvfb does not start.

set -u
. "$(dirname "$0")/xvfb.sh"
require_tools Xvfb
work=$(mktemp -d)
xvfb_pid=""
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb "$work" 1024x768x24 || exit 1
"$@"
