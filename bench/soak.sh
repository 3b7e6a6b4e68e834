#!/usr/bin/env bash
# Hosts a real game under a private X server and network, connects a swarm of
# bots to it, lets them play, and reports what the host went through: its
# frame time seen from outside (the gaps between its player's relayed
# updates, one per frame), its resident memory and processor use, and the
# bots' own figures. One hosted game per count of bots; with several counts,
# a table row for each at the end.
#
# usage: bench/soak.sh [--bots N[,N...]] [--seconds S] [--game PATH]
#                      [--valgrind] [--sample S] [--out DIR] [-- BOT OPTIONS]
#   --bots      bots per game, 1 to 31 (8); a list runs one game per count
#   --seconds   how long the bots play in each game (30)
#   --game      the game's binary (build/skarvo); build/skarvo-probe adds the
#               frame loop's own figures, build-asan/skarvo the sanitizers'
#   --valgrind  runs the host under valgrind --leak-check=full
#   --sample    seconds between memory samples (1)
#   --out       keeps every log in this folder (a temporary one otherwise)
#   BOT OPTIONS go to skarvo-bots as they are (see skarvo-bots --help)
# Exit status: 0 when every game ended well, no relay was missing or out of
# order and no sanitizer or leak checker spoke; 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/soak-lib.sh
soak_private_world "$0" "$@"

bot_counts=8
seconds=30
game=build/skarvo
bots_binary=build/skarvo-bots
valgrind=0
sample=1
out=""
bot_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --bots) bot_counts=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --game) game=$2; shift 2 ;;
    --valgrind) valgrind=1; shift ;;
    --sample) sample=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --) shift; bot_options=("$@"); break ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 1 ;;
  esac
done
[ -x "$game" ] || fail "no game at $game (build it first)"
[ -x "$bots_binary" ] || fail "no bots at $bots_binary (build it first)"
if [ -z "$out" ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
clock_ticks=$(getconf CLK_TCK)
all_well=1
table=()

# soak_one_game BOTS: hosts, plays, reports; appends a table row.
soak_one_game() {
  local bots=$1 run="$out/bots-$1"
  mkdir -p "$run"
  local host_log="$run/host.log" bots_log="$run/bots.log" samples="$run/samples"
  local -a host_command=("$game")
  [ "$valgrind" = 1 ] && host_command=(valgrind --leak-check=full --num-callers=30
                                       "--log-file=$run/valgrind.log" "$game")
  : >"$samples"
  soak_start_game "$host_log" "${host_command[@]}"
  sleep 0.5
  soak_host_game "$game_window" "$host_log"
  soak_sample "$game_pid" "$samples" "$sample" &
  local sampler=$!

  local rss_start ticks_start started
  rss_start=$(soak_rss "$game_pid")
  ticks_start=$(soak_cpu_ticks "$game_pid")
  started=$EPOCHREALTIME
  soak_run_bots "$bots_log" "$run/bots.times" --bots "$bots" --seconds "$seconds" "${bot_options[@]}"
  local finished=$EPOCHREALTIME rss_end ticks_end
  rss_end=$(soak_rss "$game_pid")
  ticks_end=$(soak_cpu_ticks "$game_pid")
  soak_stop_game "$game_pid" 120
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  sleep 0.3

  local cpu rss_minute growth vanish
  cpu=$(awk -v t="$((ticks_end - ticks_start))" -v hz="$clock_ticks" -v a="$started" -v b="$finished" \
    'BEGIN { printf "%.0f", 100 * t / hz / (b - a) }')
  # Memory after the first minute against the end, for runs long enough.
  rss_minute=$(awk '$1 >= 60 { print $2; exit }' "$samples")
  growth="n/a"
  if [ -n "$rss_minute" ] && [ "$(awk -v s="$seconds" 'BEGIN { print (s >= 120) }')" = 1 ]; then
    growth=$(awk -v a="$rss_minute" -v b="$rss_end" 'BEGIN { printf "%+.2f%%", 100 * (b - a) / a }')
  fi
  vanish=$(soak_vanish_delays "$run/bots.times" "$host_log" | tr '\n' ' ')

  local field
  field() { soak_result_field "$bots_log" "$1"; }
  echo "=== $bots bots, $seconds s, host $game$([ "$valgrind" = 1 ] && echo ' under valgrind') ==="
  grep -E '^(sent|received|relay|host frame|kills|missing|out of order|bots|swarm) ' "$bots_log" || true
  echo "host memory   rss ${rss_start} kB at the start, ${rss_minute:-n/a} kB after a minute, ${rss_end} kB at the end (growth after the first minute: $growth), peak $(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$samples") kB"
  echo "host cpu      ${cpu}% of one core while the bots played"
  [ -n "$vanish" ] && echo "time-outs     seconds from each vanishing to its \"Server: disconnect.\": $vanish"
  echo "exit status   bots $bots_status, host $game_status"
  grep -E '^[0-9.]+ probe total' "$host_log" | cut -d' ' -f2- || true

  local reports
  reports=$(grep -cE 'ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:' "$host_log" || true)
  [ "$reports" -gt 0 ] && { echo "sanitizers    $reports reports:"; grep -E 'ERROR: |runtime error:' "$host_log" | head; all_well=0; }
  if [ "$valgrind" = 1 ]; then
    grep -E 'definitely lost|indirectly lost|ERROR SUMMARY' "$run/valgrind.log" | sed 's/^==[0-9]*== /valgrind      /'
    # A definitely lost block is ours when our code made the allocation: the
    # first frame past the allocating functions lies in one of our sources.
    local ours sources
    sources=$(cd src && ls *.cpp | tr '\n' '|')
    ours=$(awk -v sources="(${sources%|})" '
      /definitely lost in loss record/ { block = 1; caller = ""; next }
      block && /^==[0-9]+== +(at|by) / && caller == "" &&
        !/: (malloc|calloc|realloc|operator new|strn?dup)[ (\[]/ { caller = $0 }
      block && /^==[0-9]+== $/ {
        if (caller ~ "\\(" sources ":") { n++; print "valgrind      ours:" caller > "/dev/stderr" }
        block = 0 }
      END { print n + 0 }' "$run/valgrind.log")
    echo "valgrind      definitely lost records made by our code: $ours"
    [ "$ours" = 0 ] || all_well=0
  fi
  [ "$bots_status" = 0 ] && [ "$game_status" = 0 ] || all_well=0

  table+=("| $bots | $(field frame_p50_ms) / $(field frame_p99_ms) / $(field frame_max_ms) | $(field relay_p50_ms) / $(field relay_p99_ms) / $(field relay_max_ms) | $(field sent_per_s) | $(field received_per_s) | ${cpu}% | $((rss_start / 1024)) → $((rss_end / 1024)) MB | $(field kills) | $(field missing) | $(field out_of_order) |")
}

for bots in ${bot_counts//,/ }; do
  soak_one_game "$bots"
done
echo
echo "| bots | host frame ms p50 / p99 / max | relay ms p50 / p99 / max | sent/s | received/s | host CPU | host RSS | kills | missing | out of order |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
[ "$all_well" = 1 ]
