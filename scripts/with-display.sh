#!/usr/bin/env bash
# Runs a command under a private X server at 24-bit depth, as a player's
# desktop would be. The server outlives its clients (-noreset), so programs
# may open and close windows one after another; Xvfb picks a free display
# number itself, so any number of these can run side by side.
set -euo pipefail

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT

for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if ! [ -s "$work/display" ]; then
  echo "with-display: Xvfb did not start" >&2
  cat "$work/log" >&2
  exit 1
fi

DISPLAY=":$(head -n 1 "$work/display")" "$@"
