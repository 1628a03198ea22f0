#!/usr/bin/env bash
# Someone new to the game (the clumsy bot: slow on the view, a second before
# every hold) wins each of the first three levels at the first attempt.
#   bot_clumsy.sh WYRM
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# A cap on frames, so a run that keeps losing ends as a failure.
out="$("$wyrm" --headless --autoplay-clumsy --levels 3 --seed 1 --frames 30000 --data-dir "$tmp/data" 2>"$tmp/err")" || {
  echo "$out" | grep -E '^(autoplay|wyrm):' || true; cat "$tmp/err"; echo "FAIL: the clumsy run did not win three levels"; exit 1; }
echo "$out" | grep -E '^autoplay: (level|[0-9]+ attempts)'
fail() { cat "$tmp/err"; echo "FAIL: $1"; exit 1; }
grep -q -F "wyrm: autoplay won 3 of 3 levels" <<<"$out" || fail "three levels were not won"
grep -q -E '^autoplay: 3 attempts, 3 won, 0 lost' <<<"$out" || fail "a first-time player lost one of the first three levels"
for n in 1 2 3; do
  grep -q -E "^autoplay: level $n \(build $((n - 1))\) won in " <<<"$out" || fail "level $n was not won"
done
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
