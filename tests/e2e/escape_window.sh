#!/usr/bin/env bash
# Escape pressed at a real window, as the X server hands a keyboard's keys
# to the window with the focus, quits from the aiming view: the run stops
# short of the bot's levels, shuts down cleanly and leaves the level's start
# in the store. The test makes its own display, so no other test's window
# takes the keyboard.
#   escape_window.sh WYRM WYRM-TOOL
set -euo pipefail
wyrm="$1"
tool="$2"
for need in xvfb-run xdotool; do
  command -v "$need" >/dev/null || { echo "FAIL: $need is missing (scripts/setup installs it)"; exit 1; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/run.sh" <<'RUN'
set -euo pipefail
wyrm="$1"
tmp="$2"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_AUDIODRIVER=dummy \
  "$wyrm" --autoplay --levels 3 --size 270x480 --data-dir "$tmp/data" >"$tmp/out" 2>"$tmp/err" &
pid=$!
# Before the aiming view (the first waypoint's) the key does nothing: press
# it every second and a half until the run ends.
for ((i = 0; i < 200; ++i)); do
  sleep 1.3
  kill -0 "$pid" 2>/dev/null || break
  xdotool keydown Escape
  sleep 0.2
  xdotool keyup Escape
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  echo "still running after 200 presses of Escape" > "$tmp/why"
fi
code=0
wait "$pid" || code=$?
echo "$code" > "$tmp/code"
RUN
xvfb-run -a -s "-screen 0 640x960x24" bash "$tmp/run.sh" "$wyrm" "$tmp"
fail() { cat "$tmp/out" "$tmp/err" 2>/dev/null || true; echo "FAIL: $1"; exit 1; }
[ ! -e "$tmp/why" ] || fail "$(cat "$tmp/why")"
code="$(cat "$tmp/code")"
[ "$code" -lt 128 ] || fail "the game died of signal $((code - 128))"
grep -q -E '^wyrm: autoplay won [0-2] of 3 levels' "$tmp/out" || fail "the run did not stop short of the bot's three levels"
"$tool" analytics --data-dir "$tmp/data" > "$tmp/outbox" || fail "the store was not left readable"
grep -q '"status":"start"' "$tmp/outbox" || fail "the level's start is not in the store"
echo "ok"
