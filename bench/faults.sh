#!/usr/bin/env bash
# What a hosted game survives, each on a game of its own under a private X
# server and network, each ending in PASS or FAIL with its figures:
#   vanish    bots leave without a disconnect: the others are served, and the
#             host lets each go ("Server: disconnect.") after ENet's time-out
#   garbage   bots send packets no server may act on between their messages
#   full      31 bots and the host's player fill the 32 places; one more bot
#             is refused while the 32 are served
#   host-quit the host quits under load: every bot and a joined skarvo client
#             see the disconnect; the client's console still works and
#             "/connect" joins a new host
# usage: bench/faults.sh [--out DIR] [SCENARIO...]   (all four by default)
# Exit status: 0 when every scenario passed.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/soak-lib.sh
soak_private_world "$0" "$@"

game=build/skarvo
bots_binary=build/skarvo-bots
out=""
scenarios=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    vanish|garbage|full|host-quit) scenarios+=("$1"); shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 1 ;;
  esac
done
[ ${#scenarios[@]} -gt 0 ] || scenarios=(vanish garbage full host-quit)
if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
failures=0

# A check that fails the scenario but lets it go on to tell the rest.
scenario_ok=1
check() {
  local what=$1
  shift
  if "$@"; then echo "  ok: $what"; else echo "  NOT: $what"; scenario_ok=0; fi
}

scenario_end() {
  if [ "$scenario_ok" = 1 ]; then echo "PASS $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
  scenario_ok=1
}

# host_start LOG: a hosted game with its player off the spawn point; sets
# game_pid and game_window.
host_start() {
  soak_start_game "$1" "$game"
  sleep 0.5
  soak_host_game "$game_window" "$1"
}

host_stop() {
  soak_stop_game "$1" 20
  check "the host ends with status 0 (it was $game_status)" [ "$game_status" = 0 ]
}

field() { soak_result_field "$1" "$2"; }

bots_report() {
  grep -E '^(relay|host frame|kills|missing|out of order|bots) ' "$1" | sed 's/^/    /'
}

scenario_vanish() {
  local dir="$out/vanish" bots=8 seconds=30 every=3
  mkdir -p "$dir"
  echo "vanish: $bots bots for $seconds s, one vanishing every $every s and replaced"
  host_start "$dir/host.log"
  soak_run_bots "$dir/bots.log" "$dir/bots.times" --bots $bots --seconds $seconds --vanish-every $every
  bots_report "$dir/bots.log"
  check "no relay missing or out of order, every bot connected (status $bots_status)" [ "$bots_status" = 0 ]
  check "the host's frames kept coming" [ "$(field "$dir/bots.log" frame_gaps)" -gt 1000 ]
  # Each vanished bot meets its disconnect line after a time-out, in order;
  # the last ones may still be waiting when the bots end.
  local delays
  delays=$(soak_vanish_delays "$dir/bots.times" "$dir/host.log")
  echo "    seconds from each vanishing to its \"Server: disconnect.\": $(echo $delays)"
  check "the vanished bots were let go after ENet's time-out (3 s or more), all but the last two" \
    awk -v want=$((seconds / every)) '$1 != "waiting" { n++; if ($1 < 3) bad = 1 } END { exit !(n >= want - 2 && !bad) }' <<<"$delays"
  host_stop "$game_pid"
  scenario_end vanish
}

scenario_garbage() {
  local dir="$out/garbage"
  mkdir -p "$dir"
  echo "garbage: 8 bots for 20 s, each sending 20 packets of garbage a second between its messages"
  host_start "$dir/host.log"
  local status=0
  "$bots_binary" --bots 8 --seconds 20 --garbage 20 >"$dir/bots.log" 2>&1 || status=$?
  bots_report "$dir/bots.log"
  grep -E '^sent ' "$dir/bots.log" | sed 's/^/    /'
  check "no relay missing or out of order, every bot served (status $status)" [ "$status" = 0 ]
  check "the host's player was never killed by a forged kill" [ "$(field "$dir/bots.log" frame_player_kills)" = 0 ]
  check "the host's frames kept coming" [ "$(field "$dir/bots.log" frame_gaps)" -gt 1000 ]
  host_stop "$game_pid"
  scenario_end garbage
}

scenario_full() {
  local dir="$out/full"
  mkdir -p "$dir"
  echo "full: 31 bots and the host's player, then one bot more"
  host_start "$dir/host.log"
  "$bots_binary" --bots 31 --seconds 25 >"$dir/bots.log" 2>&1 &
  local swarm=$!
  soak_wait_line "$dir/bots.log" ": joined$" 20 31 || true
  local status_one=0
  "$bots_binary" --bots 1 --seconds 15 >"$dir/one-more.log" 2>&1 || status_one=$?
  grep -E 'could not connect' "$dir/one-more.log" | sed 's/^/    one more: /'
  check "the 33rd connection is refused (status $status_one)" [ "$status_one" = 3 ]
  check "the 33rd never joined" bash -c "! grep -q ': joined$' '$dir/one-more.log'"
  local status=0
  wait "$swarm" || status=$?
  bots_report "$dir/bots.log"
  check "the 31 were served throughout: nothing missing or out of order (status $status)" [ "$status" = 0 ]
  check "all 31 played to the end" bash -c "grep -qE '^\[ *2[56]\.[0-9]+s\] bots 31/31 ' '$dir/bots.log'"
  host_stop "$game_pid"
  scenario_end full
}

scenario_host_quit() {
  local dir="$out/host-quit"
  mkdir -p "$dir"
  echo "host-quit: a host with a joined skarvo client and 8 bots quits under load"
  host_start "$dir/host.log"
  local host_pid=$game_pid host_window=$game_window
  soak_start_game "$dir/client.log" "$game"
  local client_pid=$game_pid client_window=$game_window
  sleep 0.5
  type_line "$client_window" "/connect 127.0.0.1"
  soak_wait_line "$dir/client.log" "Creating player: " 20 ||
    { check "the client joins" false; scenario_end host-quit; return; }
  "$bots_binary" --bots 8 --seconds 90 --hits 0 >"$dir/bots.log" 2>&1 &
  local swarm=$!
  soak_wait_line "$dir/bots.log" ": joined$" 20 8 || true
  sleep 5

  local quit_at=$EPOCHREALTIME
  xdotool windowfocus --sync "$host_window" key Escape
  soak_wait_game "$host_pid" 20
  check "the host quits with status 0 on Escape (it was $game_status)" [ "$game_status" = 0 ]
  soak_wait_line "$dir/client.log" "disconnected from server\.$" 60 ||
    check "the client sees the disconnect" false
  local bots_status=0
  wait "$swarm" || bots_status=$?
  local client_seen bots_seen
  client_seen=$(awk -v q="$quit_at" '/disconnected from server\.$/ { printf "%.1f", $1 - q; exit }' "$dir/client.log")
  bots_seen=$(grep -c "disconnected from the server" "$dir/bots.log" || true)
  echo "    the client saw the disconnect ${client_seen:-never} s after the host quit"
  grep -E "disconnected from the server" "$dir/bots.log" | head -n 1 | sed 's/^/    first bot: /'
  check "all 8 bots saw the disconnect and ended with status 3 (saw $bots_seen, status $bots_status)" \
    [ "$bots_seen" = 8 ] && [ "$bots_status" = 3 ]
  check "the bots lost nothing before the host went" [ "$(field "$dir/bots.log" missing)" = 0 ]
  check "the client lives on" soak_alive "$client_pid"
  if ! soak_alive "$client_pid"; then
    tail -n 3 "$dir/client.log" | sed 's/^/    client: /'
    xdotool getdisplaygeometry >/dev/null 2>&1 || echo "    and the X server is gone"
  fi

  # The console opens, takes a command and shows it.
  xdotool windowfocus --sync "$client_window" key F1
  sleep 0.3
  local before after lines_before
  before=$(/usr/bin/python3 bench/console_pixels.py "$client_window")
  lines_before=$(grep -c "Line: /help" "$dir/client.log" || true)
  type_line "$client_window" "/help"
  sleep 0.5
  after=$(/usr/bin/python3 bench/console_pixels.py "$client_window")
  check "the client's console takes \"/help\"" soak_wait_line "$dir/client.log" "Command: help$" 5 $((lines_before + 1))
  check "and shows it: lit console pixels $before -> $after" \
    awk -v a="$before" -v b="$after" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(y[1] > 0 && x[2] != y[2]) }'

  # A new host, and "/connect" joins it.
  host_start "$dir/host2.log"
  local host2_pid=$game_pid
  type_line "$client_window" "/connect 127.0.0.1"
  check "\"/connect\" works again" soak_wait_line "$dir/client.log" "Creating player: " 20 2
  grep -E "connect|Creating player|disconnected" "$dir/client.log" | cut -d' ' -f2- | sed 's/^json: .*}//; s/^/    client: /'
  host_stop "$host2_pid"
  xdotool windowfocus --sync "$client_window" key Escape
  soak_wait_game "$client_pid" 20
  check "the client quits with status 0 (it was $game_status)" [ "$game_status" = 0 ]
  scenario_end host-quit
}

for scenario in "${scenarios[@]}"; do
  "scenario_${scenario//-/_}"
done
[ "$failures" = 0 ]
