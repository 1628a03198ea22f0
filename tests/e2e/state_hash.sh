#!/usr/bin/env bash
# Two headless runs with the same arguments end in the same state.
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
run() { "$wyrm" --headless --frames 300 --seed "$1" --state-hash --data-dir "$tmp/$2" | grep '^state-hash:'; }
a="$(run 5 a)"
b="$(run 5 b)"
echo "run 1: $a"
echo "run 2: $b"
[ -n "$a" ] || { echo "no state hash printed"; exit 1; }
[ "$a" = "$b" ] || { echo "same seed, different end state"; exit 1; }

# The same with the bot playing a level: flights, fights and a reload.
play() { { "$wyrm" --headless --autoplay --frames 1500 --seed 5 --state-hash --data-dir "$tmp/$1" 2>/dev/null || true; } | grep "^state-hash:"; }
p1="$(play p1)"
p2="$(play p2)"
echo "autoplay 1: $p1"
echo "autoplay 2: $p2"
[ "$p1" = "$p2" ] || { echo "same seed, different end state with the bot playing"; exit 1; }

# A recorded run replays to the same end state; another seed is refused.
"$wyrm" --headless --frames 200 --seed 9 --record "$tmp/run.rec" --data-dir "$tmp/c" >/dev/null
"$wyrm" --replay "$tmp/run.rec" --data-dir "$tmp/d" | grep -q "replay matches" || { echo "replay diverged"; exit 1; }
if "$wyrm" --replay "$tmp/run.rec" --seed 10 --data-dir "$tmp/e" 2>"$tmp/err"; then
  echo "a replay with another seed was accepted"; exit 1
fi
grep -q "seed" "$tmp/err" || { echo "no clear seed error"; cat "$tmp/err"; exit 1; }
echo "replay ok"
