#!/usr/bin/env bash
# Black-box test: starts the built program, gives the page the keyboard focus
# and presses the four accelerators; each must reach the program's command.
# Then leaves by the File menu's Exit, which must ask nothing.
set -euo pipefail
program=$1
home=$(mktemp -d)
# The engine's own processes may still write to the cache for a moment after the
# program has gone; removing the scratch home is tidying up, never the verdict.
cleanup() {
  local status=$?
  kill "${pid:-}" 2>/dev/null || true
  wait "${pid:-}" 2>/dev/null || true
  rm -rf "$home" 2>/dev/null || rm -rf "$home" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT
export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export GTK_USE_PORTAL=0

fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits until a visible window with exactly this name exists; prints its id.
wait_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# A record named on the command line opens once the page has loaded; the
# title naming it shows that the page is up.
printf '{"format":"kelvarin-dot-medical-record","version":1,"fields":{}}' >"$home/start.kelvarin"
"$program" "$home/start.kelvarin" &
pid=$!
main=$(wait_window 'Kelvarin - start.kelvarin') || fail "the page did not load with the record"
# Click into the page (its margin, where no control is) so that it has the
# keyboard focus. The X server hands the click and the keys to the program in
# order, so the page has the focus by the time a key arrives.
xdotool windowactivate --sync "$main" mousemove --window "$main" 5 700 click 1

xdotool key --clearmodifiers ctrl+n
for _ in $(seq 50); do [ "$(xdotool getwindowname "$main")" = "Kelvarin" ] && break; sleep 0.2; done
[ "$(xdotool getwindowname "$main")" = "Kelvarin" ] || fail "Ctrl+N did not start a new record"

for step in "ctrl+o:Open Driver Record" "ctrl+s:Save Driver Record" "ctrl+p:Print"; do
  key=${step%%:*} title=${step#*:}
  xdotool windowactivate --sync "$main" mousemove --window "$main" 5 700 click 1
  xdotool key --clearmodifiers "$key"
  dialog=$(wait_window "$title") || fail "$key did not open \"$title\""
  xdotool windowactivate --sync "$dialog" key Escape
  wait_gone "$title" || fail "\"$title\" did not close"
done

# File > Exit by its mnemonics closes without a question.
xdotool windowactivate --sync "$main" key --clearmodifiers alt+f
# The open menu is a window of its own, named after the program.
wait_window 'io\.ostrowen\.Kelvarin' >/dev/null || fail "Alt+F did not open the File menu"
xdotool key x
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Exit did not close the program"
wait "$pid" || fail "the program exited with status $?"
echo "accelerators reach their commands"
