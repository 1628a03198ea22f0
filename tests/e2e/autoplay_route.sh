#!/usr/bin/env bash
# The real game scene played headless by the bot, through the pointer: two
# levels won end to end, every waypoint of each route reached in order, no
# error logged.
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$("$wyrm" --headless --autoplay --levels 2 --data-dir "$tmp/data" 2>"$tmp/err")" || {
  echo "$out"; cat "$tmp/err"; exit 1; }
echo "$out"
fail() { echo "FAIL: $1"; cat "$tmp/err"; exit 1; }
grep -q -F "wyrm: autoplay won 2 of 2 levels" <<<"$out" || fail "two levels were not won"
# Each level's arrivals count 1..N without a gap, then the win.
arrivals="$(echo "$out" | grep -E '^autoplay: (arrived at waypoint|level [0-9]+ \(build [0-9]+\) won)')"
expected=1
while read -r l; do
  case "$l" in
    "autoplay: level "*) expected=1 ;;
    *) n="$(echo "$l" | sed -E 's/.*waypoint ([0-9]+) of ([0-9]+)/\1/')"
       total="$(echo "$l" | sed -E 's/.*waypoint ([0-9]+) of ([0-9]+)/\2/')"
       [ "$n" -eq "$expected" ] || fail "arrived at waypoint $n when $expected was next"
       [ "$total" -ge 3 ] && [ "$total" -le 6 ] || fail "a route of $total waypoints"
       expected=$((n + 1)) ;;
  esac
done <<< "$arrivals"
[ "$(echo "$out" | grep -c -F 'LevelManager: level complete')" -eq 2 ] || fail "level completions are not exactly two"
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
