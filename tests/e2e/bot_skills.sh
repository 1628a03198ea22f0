#!/usr/bin/env bash
# With every element unlocked the bot fills four slots and changes skills
# through the skill buttons (the least used one at each waypoint), turning
# the element gallery's page with its button to reach the rest: three
# skills at least switched to in two levels, two at least killing (the
# barrels' blasts take many soldiers).
set -euo pipefail
wyrm="$1"
tool="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$tool" prefs set ElementsUnlocked 9 --data-dir "$tmp/data" >/dev/null
out="$("$wyrm" --headless --autoplay --levels 2 --seed 4 --data-dir "$tmp/data" 2>"$tmp/err")" || {
  echo "$out"; cat "$tmp/err"; echo "FAIL: the run failed"; exit 1; }
echo "$out" | grep -E '^autoplay: (level|[0-9]+ attempts)'
fail() { cat "$tmp/err"; echo "FAIL: $1"; exit 1; }
grep -q -F "wyrm: autoplay won 2 of 2 levels" <<<"$out" || fail "two levels were not won"
# Four slots of nine: the second level's least used elements are on the
# gallery's other page, reached through its button.
grep -q -F "autoplay: turned the element gallery on with its button" <<<"$out" ||
  fail "the element gallery's page button was never pressed"
switched="$(echo "$out" | grep -E '^autoplay: switched to [A-Za-z]+ with its button' | sort -u | wc -l)"
[ "$switched" -ge 3 ] || fail "the skill buttons changed to only $switched skills"
used="$(echo "$out" | grep -E '^autoplay: [0-9]+ attempts' | sed -E 's/.* ([0-9]+) of 9 skills killed/\1/')"
[ "$used" -ge 2 ] || fail "only $used skills killed in two levels"
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
