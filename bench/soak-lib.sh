# Shared by bench/soak.sh and bench/faults.sh: a private network and display,
# a hosted game driven with xdotool, and what its process costs. Sourced from
# the project's root; every wait is bounded.
source tests/e2e/lib.sh

# soak_private_world SCRIPT ARGS...: runs the script again inside a network
# namespace of its own, where port 8899 and 127.0.0.1 belong to it alone (so
# that a long soak never takes the port from anyone's tests), and under a
# private X server. Returns when the script already runs there; without user
# namespaces the shared network is used, and said so.
soak_private_world() {
  if [ -z "${SOAK_NETWORK:-}" ]; then
    if unshare -rn true 2>/dev/null; then
      exec unshare -rn env SOAK_NETWORK=private "$@"
    fi
    echo "note: no private network namespace here; using the machine's port 8899" >&2
    export SOAK_NETWORK=shared
  fi
  if [ "$SOAK_NETWORK" = private ] && [ -z "${SOAK_LOOPBACK_UP:-}" ]; then
    ip link set lo up
    export SOAK_LOOPBACK_UP=1
  fi
  if [ -z "${SOAK_DISPLAY:-}" ]; then
    exec env SOAK_DISPLAY=1 scripts/with-display.sh "$@"
  fi
}

# Prefixes every line read with the wall-clock time in seconds. Quick enough
# that the game never waits on a full pipe.
soak_timestamp() {
  /usr/bin/python3 -c '
import sys, time
for line in sys.stdin.buffer:
    sys.stdout.buffer.write(b"%.6f " % time.time() + line)
    sys.stdout.buffer.flush()
'
}

# soak_start_game LOG COMMAND...: starts a copy of the game in the background,
# its output time-stamped into LOG; sets game_pid and game_window. Waits up
# to a minute for the window: under valgrind the game starts slowly.
soak_start_game() {
  local log=$1
  shift
  "$@" > >(soak_timestamp >"$log") 2>&1 &
  game_pid=$!
  game_window=""
  for _ in $(seq 600); do
    game_window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$game_window" ] && return 0
    sleep 0.1
  done
  fail "the game opened no window: $(cat "$log")"
}

# soak_wait_line LOG PATTERN SECONDS [COUNT]: waits until LOG holds COUNT
# lines (1 by default) matching the extended regular expression.
soak_wait_line() {
  local count=${4:-1}
  for _ in $(seq $(($3 * 10))); do
    [ "$(grep -cE "$2" "$1" 2>/dev/null || true)" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}

# soak_host_game WINDOW LOG: hosts gfx/one in the game and walks its player
# off the spawn point, where every newcomer would kill it: the console is
# closed and W held for most of a second (the player faces +x, where the
# way is clear).
soak_host_game() {
  type_line "$1" "/map gfx/one"
  soak_wait_line "$2" "Creating player: " 20 || fail "no game hosted: $(tail -n 5 "$2")"
  sleep 0.3
  xdotool key F1
  xdotool keydown w
  sleep 0.8
  xdotool keyup w
  sleep 0.2
}

# soak_alive PID: whether the process runs (a zombie does not).
soak_alive() {
  [ -r "/proc/$1/stat" ] && [ "$(awk '{ print $3 }' "/proc/$1/stat")" != Z ]
}

# soak_rss PID: resident memory in kB.
soak_rss() {
  awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0
}

# soak_cpu_ticks PID: user and system time, in clock ticks.
soak_cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# soak_sample PID FILE PERIOD: appends "seconds rss_kB cpu_ticks" every
# PERIOD seconds while the process lives; run it in the background.
soak_sample() {
  local started=$EPOCHREALTIME
  while kill -0 "$1" 2>/dev/null; do
    printf '%s %s %s\n' "$(awk -v now="$EPOCHREALTIME" -v start="$started" 'BEGIN { printf "%.1f", now - start }')" \
      "$(soak_rss "$1")" "$(soak_cpu_ticks "$1")" >>"$2"
    sleep "$3"
  done
}

# soak_stop_game PID SECONDS: asks the game to quit as a desktop would
# (SDL turns SIGTERM into its quit event); sets game_status as
# soak_wait_game does.
soak_stop_game() {
  kill -TERM "$1" 2>/dev/null || true
  soak_wait_game "$1" "$2"
}

# soak_wait_game PID SECONDS: waits for the game to end by itself; sets
# game_status to its exit status, or to "killed" when it outlives the time.
soak_wait_game() {
  if wait_exit "$1" "$2" 2>/dev/null; then
    game_status=$exit_status
  else
    game_status=killed
  fi
}

# soak_run_bots LOG TIMES BOTS_ARGS...: runs skarvo-bots (the binary in
# $bots_binary) in the foreground, its output as it is into LOG and
# time-stamped into TIMES; sets bots_status.
soak_run_bots() {
  local log=$1 times=$2
  shift 2
  bots_status=0
  "$bots_binary" "$@" 2>&1 | tee "$log" | soak_timestamp >"$times" || bots_status=${PIPESTATUS[0]}
}

# soak_vanish_delays TIMES HOST_LOG: for each bot that vanished, the seconds
# until the host's next "Server: disconnect." line, paired in order, one a
# line; a vanished bot still waiting when the bots ended prints "waiting".
# Only lines from before the bots' final report count: after it they say
# goodbye.
soak_vanish_delays() {
  local ended
  ended=$(awk '/--- skarvo-bots/ { print $1; exit }' "$1")
  {
    awk -v end="$ended" '/vanishes without a disconnect/ && $1 < end { print $1, "vanish" }' "$1"
    awk -v end="$ended" '/Server: disconnect\.$/ && $1 < end { print $1, "disconnect" }' "$2"
  } | sort -n | awk '
    $2 == "vanish" { queue[tail++] = $1; next }
    head < tail { printf "%.1f\n", $1 - queue[head++] }
    END { while (head++ < tail) print "waiting" }'
}

# soak_result_field LOG NAME: a value of the bots' final "result" line.
soak_result_field() {
  grep '^result ' "$1" | tail -n 1 | tr ' ' '\n' | awk -F= -v name="$2" '$1 == name { print $2 }'
}
