#!/usr/bin/env bash
# Two real games on one display: the first hosts, the second joins; each
# sees the other, and walking changes what the other sees.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
game=$1
work=$(mktemp -d)
trap 'kill $host_pid $guest_pid 2>/dev/null || true; rm -rf "$work"' EXIT
host_pid="" guest_pid=""

start_game "$game" "$work/host.log"
host_pid=$game_pid
host_window=$(find_window "$host_pid")
type_line "$host_window" "/map gfx/one"
wait_log "$work/host.log" "Creating player: " 10 || fail "the host did not join its own game"
# Close the host's console and step off the spawn point.
xdotool key F1
hold_key "$host_window" w 0.4

start_game "$game" "$work/guest.log"
guest_pid=$game_pid
guest_window=$(find_window "$guest_pid")
type_line "$guest_window" "/connect 127.0.0.1"
wait_log "$work/guest.log" "Creating player: " 10 || fail "the guest did not join"
wait_log "$work/guest.log" "Creating other player: " 10 || fail "the guest does not see the host"
wait_log "$work/host.log" "Creating other player: " 10 || fail "the host does not see the guest"
grep -q "loading map" "$work/host.log" && fail "the host printed a loading line on standard output"

sleep 0.5
screenshot "$host_window" "$work/host-before.png"
hold_key "$guest_window" s 0.5
sleep 0.5
screenshot "$host_window" "$work/host-after.png"
screenshot "$guest_window" "$work/guest.png"
changed=$(compare -metric AE "$work/host-before.png" "$work/host-after.png" null: 2>&1 || true)
[ "${changed%% *}" -gt 100 ] || fail "the guest's walk changed only $changed pixels of the host's view"
echo "the guest's walk changed $changed pixels of the host's view"
if [ -n "${SKARVO_SCREENSHOTS:-}" ]; then cp "$work"/*.png "$SKARVO_SCREENSHOTS"/; fi

# Both end with status 0: the host by Escape, the guest by its close button.
xdotool windowfocus --sync "$host_window"
xdotool key Escape
wait_exit "$host_pid" 10 || fail "the host did not end on Escape"
[ "$exit_status" = 0 ] || fail "the host ended with status $exit_status"
close_window "$guest_window"
wait_exit "$guest_pid" 10 || fail "the guest did not end on closing its window"
[ "$exit_status" = 0 ] || fail "the guest ended with status $exit_status"
echo "both ended with status 0"
