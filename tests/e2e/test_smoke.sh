#!/usr/bin/env bash
# The game starts, runs, and ends with status 0 on Escape and on the window's
# close button.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
game=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT

for ending in escape close; do
  start_game "$game" "$log"
  window=$(find_window "$game_pid") || fail "the game opened no window"
  sleep 1
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended on its own: $(cat "$log")"
  case $ending in
    escape)
      xdotool windowfocus --sync "$window"
      xdotool key Escape
      ;;
    close) close_window "$window" ;;
  esac
  wait_exit "$game_pid" 10 || fail "the game did not end on $ending"
  [ "$exit_status" = 0 ] || fail "exit status $exit_status on $ending: $(cat "$log")"
  echo "ends with status 0 on $ending"
done

# Without a display the set-up stops with one line and status 1, and the exit
# handler meets the half-made state without harm.
status=0
env -u DISPLAY SDL_VIDEODRIVER=x11 "$game" >"$log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "exit status $status without a display: $(cat "$log")"
grep -q "^error: could not start SDL video" "$log" || fail "no clear line without a display: $(cat "$log")"
echo "ends with status 1 and a clear line without a display"
