# Shared by the whole-program tests: start the game, find its window, drive
# it, and wait for it to end. Every wait is bounded.

# A sanitizers' build checks for leaks at exit; the X library's own are not
# the game's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# start_game BINARY LOG: starts the game in the background from the current
# folder; sets game_pid.
start_game() {
  "$1" >"$2" 2>&1 &
  game_pid=$!
}

# find_window PID: prints the game's top-level window once it is mapped.
find_window() {
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window for process $1" >&2; return 1; }
  echo "$window"
}

# wait_exit PID SECONDS: waits for the process and sets exit_status to its
# exit status; kills it and fails when it outlives the time. Call it
# directly, not inside $(...): a subshell cannot learn the status of a
# process that ends after the subshell was made.
wait_exit() {
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -9 "$1" 2>/dev/null
    echo "process $1 did not end within $2 seconds" >&2
    return 1
  fi
  exit_status=0
  wait "$1" || exit_status=$?
}

# type_line WINDOW TEXT: focuses the window and types the text and Return.
type_line() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 20 "$2"
  xdotool key Return
}

# close_window WINDOW: what a window manager sends when the player closes it.
close_window() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/close_window.py" "$1"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_log FILE TEXT SECONDS: waits until the game's log holds the text.
wait_log() {
  for _ in $(seq $(($3 * 10))); do
    grep -qF -- "$2" "$1" && return 0
    sleep 0.1
  done
  echo "no \"$2\" in $1 within $3 seconds:" >&2
  cat "$1" >&2
  return 1
}

# hold_key WINDOW KEY SECONDS: holds a key down in the window for a while.
hold_key() {
  xdotool windowfocus --sync "$1"
  xdotool keydown "$2"
  sleep "$3"
  xdotool keyup "$2"
}

# screenshot WINDOW FILE: the window's picture, raised above the others.
screenshot() {
  xdotool windowraise "$1"
  sleep 0.3
  import -window "$1" "$2"
}
