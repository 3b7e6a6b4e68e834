#!/usr/bin/env bash
# Started from a folder without gfx/, the game finds its data next to the
# executable, and an installed copy finds the data installed with it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
game=$(realpath "$1")
build=$(dirname "$game")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/installed" >/dev/null

cd "$work"
for copy in "$game" "$work/installed/bin/skarvo"; do
  start_game "$copy" "$work/log"
  window=$(find_window "$game_pid") || fail "$copy opened no window: $(cat "$work/log")"
  type_line "$window" "/map gfx/snow"
  wait_log "$work/log" "Creating player: " 10 || fail "$copy could not host on gfx/snow"
  xdotool key Escape
  wait_exit "$game_pid" 10 || fail "$copy did not end on Escape"
  [ "$exit_status" = 0 ] || fail "$copy ended with status $exit_status"
  echo "$copy runs from a folder without gfx/"
done
