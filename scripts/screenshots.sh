#!/usr/bin/env bash
# Renews the README's screenshots: a real game on each map, two players,
# blood and gibs. Run from the project's root after a build:
#   scripts/with-display.sh scripts/screenshots.sh
set -euo pipefail
source tests/e2e/lib.sh
game=${1:-build/skarvo}
work=$(mktemp -d)
trap 'kill $host_pid $guest_pid 2>/dev/null || true; rm -rf "$work"' EXIT
host_pid="" guest_pid=""

for map in one snow; do
  start_game "$game" "$work/host.log"
  host_pid=$game_pid
  host_window=$(find_window "$host_pid")
  type_line "$host_window" "/map gfx/$map"
  wait_log "$work/host.log" "Creating player: " 10
  xdotool key F1

  # The guest's arrival on the spawn point bursts the host.
  start_game "$game" "$work/guest.log"
  guest_pid=$game_pid
  guest_window=$(find_window "$guest_pid")
  type_line "$guest_window" "/connect 127.0.0.1"
  wait_log "$work/host.log" "Creating other player: " 10
  hold_key "$guest_window" w 0.45

  # The host comes back and fires at the guest until it bursts too, then
  # steps aside so that the guest can come back.
  xdotool windowraise "$host_window"
  xdotool mousemove --window "$host_window" 620 300
  xdotool windowfocus --sync "$host_window"
  xdotool mousedown 1
  sleep 1.5
  xdotool mouseup 1
  hold_key "$host_window" d 1.2
  xdotool windowraise "$guest_window"
  xdotool windowfocus --sync "$guest_window"
  xdotool mousedown 1
  sleep 0.3
  xdotool mouseup 1
  sleep 2.5

  screenshot "$host_window" "docs/screenshot-$map.png"
  kill "$host_pid" "$guest_pid"
  wait "$host_pid" "$guest_pid" 2>/dev/null || true
done
