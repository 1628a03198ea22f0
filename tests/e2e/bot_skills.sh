#!/usr/bin/env bash
# With every element unlocked the bot fills four slots and changes skills
# through the skill buttons (the least used one at each waypoint): a level
# kills with more than one skill, and two levels with three at least (the
# barrels' blasts take some soldiers too).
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
echo "$out" | grep -q -F "wyrm: autoplay won 2 of 2 levels" || fail "two levels were not won"
most=0
while read -r l; do
  skills="$(echo "$l" | sed -E 's/.*, kills (.*), [0-9]+ barrels shot.*/\1/' | { grep -o -E '[A-Za-z]+ [0-9]+' || true; } |
            { grep -c -v '^barrel ' || true; })"
  [ "$skills" -gt "$most" ] && most="$skills"
done <<< "$(echo "$out" | grep -E '^autoplay: level [0-9]+ ')"
[ "$most" -ge 2 ] || fail "no level killed with more than one skill"
used="$(echo "$out" | grep -E '^autoplay: [0-9]+ attempts' | sed -E 's/.* ([0-9]+) of 9 skills killed/\1/')"
[ "$used" -ge 3 ] || fail "only $used skills killed in two levels"
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
