#!/usr/bin/env bash
# With every element unlocked the bot fills four slots and changes skills
# through the skill buttons (the least used one at each waypoint): each of
# two levels kills with more than one skill, four skills in all.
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
while read -r l; do
  skills="$(echo "$l" | sed -E 's/.*, kills (.*), [0-9]+ barrels shot.*/\1/' | grep -o -E '[A-Za-z]+ [0-9]+' | grep -c -v '^barrel ')"
  [ "$skills" -ge 2 ] || fail "one skill did all the killing: $l"
done <<< "$(echo "$out" | grep -E '^autoplay: level [0-9]+ ')"
used="$(echo "$out" | grep -E '^autoplay: [0-9]+ attempts' | sed -E 's/.* ([0-9]+) of 9 skills killed/\1/')"
[ "$used" -ge 4 ] || fail "only $used skills killed in two levels"
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
