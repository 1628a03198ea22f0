#!/usr/bin/env bash
# The bot plays the real game headless through the pointer alone, on each
# seed given: every level won at its first attempt, no kill without a ray hit, every unlocked
# skill killing, the analytics outbox holding a start and a complete for
# each level in order; and no two seeds playing the same game.
#   bot_levels.sh WYRM LEVELS SEED...
set -euo pipefail
wyrm="$1"
levels="$2"
shift 2
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for seed in "$@"; do
  out="$("$wyrm" --headless --autoplay --levels "$levels" --seed "$seed" --data-dir "$tmp/$seed" 2>"$tmp/err")" || {
    echo "$out" | grep -E '^(autoplay|wyrm):' || true; cat "$tmp/err"; echo "FAIL: seed $seed: the run failed"; exit 1; }
  fail() { echo "$out" | grep -E '^(autoplay|wyrm):' || true; cat "$tmp/err"; echo "FAIL: seed $seed: $1"; exit 1; }
  echo "$out" | grep -E '^autoplay: (level|[0-9]+ attempts)'
  grep -q -F "wyrm: autoplay won $levels of $levels levels" <<<"$out" || fail "not every level was won"
  # Each skill the gallery offered killed at least once.
  grep -q -E '^autoplay: [0-9]+ attempts, .* unlocked skills \(unused: none\)' <<<"$out" ||
    fail "a skill was unlocked and never used: $(echo "$out" | grep -o -E 'unlocked skills \(unused: [^)]*\)')"
  lines="$(echo "$out" | grep -E '^autoplay: level [0-9]+ \(build [0-9]+\) (won|lost) in ')"
  [ "$(echo "$lines" | grep -c ' won in ')" -eq "$levels" ] || fail "not one won line per level"
  if grep -q ' lost in ' <<<"$lines"; then fail "a level was lost before it was won: $(grep -m1 ' lost in ' <<<"$lines")"; fi
  # Each won level: a kill at least, and a ray hit at least for every soldier
  # the breath killed (a barrel's blast kills without one).
  while read -r l; do
    hits="$(echo "$l" | sed -E 's/.* ([0-9]+) ray hits.*/\1/')"
    list="$(echo "$l" | sed -E 's/.*, kills (.*), [0-9]+ barrels shot.*/\1/' | grep -o -E '[A-Za-z]+ [0-9]+' || true)"
    breath="$(echo "$list" | { grep -v '^barrel ' || true; } | { grep -o -E '[0-9]+' || true; } | awk '{s += $1} END {print s + 0}')"
    all="$(echo "$list" | { grep -o -E '[0-9]+' || true; } | awk '{s += $1} END {print s + 0}')"
    [ "$all" -ge 1 ] || fail "a level won without a kill: $l"
    [ "$hits" -ge "$breath" ] || fail "fewer ray hits than breath kills: $l"
  done <<< "$(echo "$lines" | grep ' won in ')"
  # Level n (from 0) starts and completes before level n + 1 starts.
  progress="$(sqlite3 "$tmp/$seed/wyrm.db" "select payload from analytics_outbox where kind = 'progression' order by id" |
              sed -E 's/.*"name":"Level ([0-9]+)".*"status":"([a-z]+)".*/\2 \1/' | grep -E '^(start|complete) ')" ||
    fail "the analytics outbox could not be read"
  expected=""
  for ((n = 0; n < levels; n++)); do expected+="start $n"$'\n'"complete $n"$'\n'; done
  [ "$(echo "$progress" | grep -v '^$')" = "$(echo -n "$expected" | grep -v '^$')" ] ||
    fail "the outbox does not hold start/complete for Level 0..$((levels - 1)) in order: $(echo $progress)"
  if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
  # A seed is another player: its levels go another way.
  for other in "$tmp"/played-*; do
    [ -e "$other" ] || continue
    [ "$(cat "$other")" != "$lines" ] || fail "it played the same game as seed ${other##*played-}"
  done
  echo "$lines" > "$tmp/played-$seed"
  echo "ok: seed $seed"
done
