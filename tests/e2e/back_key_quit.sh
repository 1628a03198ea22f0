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
# A bot run recorded up to its first fight, then the same input with Escape
# pressed 10 frames into the bot's first hold to breathe (in the aiming view).
"$wyrm" --headless --autoplay --frames 1500 --record "$tmp/bot.txt" --data-dir "$tmp/r" >/dev/null 2>&1 || true
hold="$(awk '$1 > 600 { for (i = 2; i <= NF; ++i) if ($i == "+MouseLeft") { print $1; exit } }' "$tmp/bot.txt")"
[ -n "$hold" ] || fail "the bot never held to breathe"
at=$((hold + 10))
awk -v at="$at" '$1 == "end" { exit } $1 ~ /^[0-9]+$/ && $1 >= at { exit } { print }' "$tmp/bot.txt" > "$tmp/aiming.txt"
printf '%s +Escape\n%s -Escape\nend 1500\n' "$at" "$((at + 5))" >> "$tmp/aiming.txt"
printf 'wyrm-input 1\nseed 1\n0 dt=0.016666668 s:1080,1920\n120 +Escape\n125 -Escape\nend 1500\n' > "$tmp/start.txt"

out="$("$wyrm" --headless --replay "$tmp/aiming.txt" --data-dir "$tmp/a" 2>"$tmp/err")" || true
echo "$out" | grep -v '^wyrm: frame'
grep -q -F "wyrm: quit at frame $((at + 1))" <<<"$out" || fail "Escape while aiming did not quit in its frame"
grep -q -F "wyrm: ran $((at + 1)) frames" <<<"$out" || fail "the run went on after the quit"
if grep -q '^error: ' "$tmp/err"; then cat "$tmp/err"; fail "errors were logged"; fi
"$tool" analytics --data-dir "$tmp/a" > "$tmp/outbox" || fail "the store was not left readable"
grep -q '"status":"start"' "$tmp/outbox" || fail "the level's start event is not in the store"

out="$("$wyrm" --headless --replay "$tmp/start.txt" --data-dir "$tmp/b" 2>/dev/null)" || true
if grep -q -F "wyrm: quit at frame" <<<"$out"; then fail "Escape before the aiming view quit"; fi
grep -q -F "wyrm: ran 1500 frames" <<<"$out" || fail "the run without aiming did not play its frames"
echo "ok"
