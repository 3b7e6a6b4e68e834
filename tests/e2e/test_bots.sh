#!/usr/bin/env bash
# A hosted game holds a few bots that walk, shoot, die, respawn and send
# garbage between their messages, one of which vanishes without a word: no
# relay goes missing, the host's player keeps its frames coming, and the
# host says "Server: disconnect." for the vanished bot only after ENet has
# given up on it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
game=$1
bots=$(dirname "$game")/skarvo-bots
log=$(mktemp)
bots_log=$(mktemp)
trap 'rm -f "$log" "$bots_log"' EXIT

start_game "$game" "$log"
window=$(find_window "$game_pid") || fail "the game opened no window"
sleep 0.5
type_line "$window" "/map gfx/one"
for _ in $(seq 100); do
  grep -q "Creating player: " "$log" && break
  sleep 0.1
done
grep -q "Creating player: " "$log" || fail "no game hosted: $(cat "$log")"
# Off the spawn point, where the first bot would kill the host's player.
xdotool key F1 keydown w sleep 0.8 keyup w

status=0
"$bots" --bots 4 --seconds 4 --hits 10 --garbage 10 --vanish-every 1.5 --report-every 2 \
  >"$bots_log" 2>&1 || status=$?
cat "$bots_log"
[ "$status" = 0 ] || fail "skarvo-bots ended with status $status"
grep -q "^missing       0$" "$bots_log" || fail "relays went missing"
grep -q "^out of order  0$" "$bots_log" || fail "relays came out of order"
grep -qE "^host frame +p50 [0-9.]+ ms, .*\(player 1, [1-9][0-9]* gaps\)" "$bots_log" ||
  fail "no frames of the host's player were seen"
grep -qE "^bots +vanished 2," "$bots_log" || fail "two bots should have vanished"
kill -0 "$game_pid" 2>/dev/null || fail "the host ended: $(tail -n 5 "$log")"

# The four bots that stayed said goodbye; the two that vanished are let go
# only when ENet's time-out strikes, seconds later.
goodbyes=$(grep -c "Server: disconnect\.$" "$log" || true)
[ "$goodbyes" = 4 ] || fail "expected 4 disconnects right after the bots left, saw $goodbyes"
for _ in $(seq 300); do
  [ "$(grep -c "Server: disconnect\.$" "$log" || true)" = 6 ] && break
  sleep 0.1
done
[ "$(grep -c "Server: disconnect\.$" "$log" || true)" = 6 ] ||
  fail "the vanished bots were never let go: $(tail -n 5 "$log")"
echo "the vanished bots were let go after ENet's time-out"

xdotool key Escape
wait_exit "$game_pid" 10 || fail "the host did not end on Escape"
[ "$exit_status" = 0 ] || fail "the host ended with status $exit_status"
