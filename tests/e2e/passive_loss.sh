#!/usr/bin/env bash
# The bot picks its egg and elements and never fires: the soldiers win the
# first level, the fail screen's retry button (pressed through the pointer)
# brings the same level back, and a lost level is not a failed run.
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$("$wyrm" --headless --autoplay-passive --seed 7 --data-dir "$tmp/data" 2>"$tmp/err")" || {
  echo "$out"; cat "$tmp/err"; echo "FAIL: a passive run that lost exited non-zero"; exit 1; }
echo "$out" | grep -E '^(autoplay|wyrm):'
fail() { cat "$tmp/err"; echo "FAIL: $1"; exit 1; }
grep -q -F "wyrm: passive autoplay lost the level and retried" <<<"$out" || fail "no loss and restart"
grep -q -E '^autoplay: level 1 \(build 0\) lost in .*: 0 shots, 0 ray hits, kills none' <<<"$out" ||
  fail "the level line does not show a loss without a shot"
[ "$(echo "$out" | grep -c -F 'LevelManager: level failed')" -eq 1 ] || fail "the level did not fail exactly once"
[ "$(echo "$out" | grep -c -F '"status":"fail"')" -eq 1 ] || fail "analytics did not get exactly one fail"
failed="$(grep -n -m1 -F 'LevelManager: level failed' <<<"$out" | cut -d: -f1)"
after="$(echo "$out" | tail -n "+$failed")"
if grep -q -E 'level complete|"status":"complete"' <<<"$after"; then fail "something completed after the failure"; fi
grep -q -E "^wyrm: frame [0-9]+: scene 'scenes/game.json'" <<<"$after" || fail "retry did not load the game scene again"
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
