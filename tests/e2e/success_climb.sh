#!/usr/bin/env bash
# Three levels won by the bot on a fresh player: each success screen's
# reward card and leaderboard climb, the egg handed out at level 2, and the
# board as the save system keeps it, read back with wyrm-tool.
set -euo pipefail
wyrm="$1"
tool="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; cat "$tmp/err"; exit 1; }
out="$("$wyrm" --headless --autoplay --levels 3 --seed 7 --data-dir "$tmp/data" 2>"$tmp/err")" || {
  echo "$out"; cat "$tmp/err"; exit 1; }
echo "$out" | grep -E '^(Leaderboard|CardsManager):' || true
expect() { grep -q -F -- "$1" <<<"$out" || fail "missing: $1"; }
expect 'CardsManager: level 1: "Next: Moss Egg" 50%'
expect 'CardsManager: level 2 rewards the egg "Moss Egg" (eggs 2, elements 1)'
expect 'CardsManager: level 2: "Rewarded: Moss Egg" 100%'
expect 'CardsManager: level 3: "Next: Acid" 50%'
[ "$(echo "$out" | grep -c -F 'rewards the')" -eq 1 ] || fail "one reward in three levels"
# One card passed for each stop beyond the second: routes of 3, 4 and 5.
expect 'Leaderboard: level 1 won over 3 waypoints: climbing past 1 cards'
expect 'Leaderboard: level 2 won over 4 waypoints: climbing past 2 cards'
expect 'Leaderboard: level 3 won over 5 waypoints: climbing past 3 cards'
boards=(
  'climb past 1 cards: you stand at #14995; the board reads #15000 #14999 #14998 #14996 #14994 #14993 #14992 #14991'
  'climb past 2 cards: you stand at #14993; the board reads #14999 #14997 #14995 #14994 #14992 #14991 #14990 #14989'
  'climb past 3 cards: you stand at #14990; the board reads #14995 #14993 #14992 #14991 #14989 #14988 #14987 #14986'
)
for b in "${boards[@]}"; do expect "Leaderboard: $b"; done
saved="$("$tool" save show Leaderboard --data-dir "$tmp/data")" || fail "no saved board"
printf '%s\n' "${saved:0:400}"
numbers="$(echo "$saved" | grep -oE '"number": ?[0-9]+' | grep -oE '[0-9]+' | tr '\n' ' ')"
[ "$numbers" = "14995 14993 14992 14991 14989 14988 14987 14986 " ] || fail "saved board numbers: $numbers"
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
