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
"$wyrm" --replay "$tmp/run.rec" --data-dir "$tmp/d" | grep "replay matches" >/dev/null || { echo "replay diverged"; exit 1; }
if "$wyrm" --replay "$tmp/run.rec" --seed 10 --data-dir "$tmp/e" 2>"$tmp/err"; then
  echo "a replay with another seed was accepted"; exit 1
fi
grep -q "seed" "$tmp/err" || { echo "no clear seed error"; cat "$tmp/err"; exit 1; }
echo "replay ok"

# The bot's run is input like a player's: recorded, it replays to the same end.
"$wyrm" --headless --autoplay --levels 1 --seed 3 --record "$tmp/bot.rec" --state-hash --data-dir "$tmp/f" >"$tmp/bot.out" 2>&1 ||
  { cat "$tmp/bot.out"; echo "the bot's run failed"; exit 1; }
b1="$(grep '^state-hash:' "$tmp/bot.out")"
b2="$("$wyrm" --replay "$tmp/bot.rec" --state-hash --data-dir "$tmp/g" | tee "$tmp/replay.out" | grep '^state-hash:')"
echo "bot: $b1"
echo "bot replayed: $b2"
grep -q "replay matches" "$tmp/replay.out" || { echo "the bot's replay diverged"; exit 1; }
[ -n "$b1" ] && [ "$b1" = "$b2" ] || { echo "the bot's replay ends in another state"; exit 1; }
grep -q -E '^[0-9]+ (.* )?\+MouseLeft' "$tmp/bot.rec" || { echo "the recording holds no press"; exit 1; }
if "$wyrm" --headless --autoplay --replay "$tmp/bot.rec" --data-dir "$tmp/h" 2>"$tmp/err"; then
  echo "--autoplay with --replay was accepted"; exit 1
fi
echo "bot replay ok"
