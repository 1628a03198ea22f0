#!/usr/bin/env bash
# The back key (Escape) quits from the aiming view: the run stops in that
# frame and shuts down cleanly, its store readable afterwards. Before the
# aiming view the key does nothing.
set -euo pipefail
wyrm="$1"
tool="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; exit 1; }
# The bot lands at the first waypoint and aims by frame 720 (1/60 s frames).
keys() { printf 'wyrm-input 1\nseed 1\n0 dt=0.016666668 s:1080,1920\n%s +Escape\n%s -Escape\nend 1500\n' "$1" "$(($1 + 5))" > "$tmp/$2"; }
keys 760 aiming.txt
keys 120 start.txt

out="$("$wyrm" --headless --autoplay --replay "$tmp/aiming.txt" --data-dir "$tmp/a" 2>"$tmp/err")" || true
echo "$out" | grep -v '^wyrm: frame'
echo "$out" | grep -q -F "wyrm: quit at frame 761" || fail "Escape while aiming did not quit in its frame"
echo "$out" | grep -q -F "wyrm: ran 761 frames" || fail "the run went on after the quit"
if grep -q '^error: ' "$tmp/err"; then cat "$tmp/err"; fail "errors were logged"; fi
"$tool" analytics --data-dir "$tmp/a" > "$tmp/outbox" || fail "the store was not left readable"
grep -q '"status":"start"' "$tmp/outbox" || fail "the level's start event is not in the store"

out="$("$wyrm" --headless --autoplay --replay "$tmp/start.txt" --data-dir "$tmp/b" 2>/dev/null)" || true
if echo "$out" | grep -q -F "wyrm: quit at frame"; then fail "Escape before the aiming view quit"; fi
echo "$out" | grep -q -F "wyrm: ran 1500 frames" || fail "the run without aiming did not play its frames"
echo "ok"
