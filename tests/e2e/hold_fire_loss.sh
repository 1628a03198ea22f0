#!/usr/bin/env bash
# The real game scene, headless, with a dragon that never fires: the first
# group's blows and arrows kill it, the level fails once, analytics report
# "fail" and nothing completes afterwards.
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$("$wyrm" --headless --autoplay --hold-fire --seed 7 --frames 4000 --data-dir "$tmp/data" 2>"$tmp/err")" || {
  echo "$out"; cat "$tmp/err"; exit 1; }
echo "$out"
fail() { echo "FAIL: $1"; cat "$tmp/err"; exit 1; }
echo "$out" | grep -q -F "wyrm: autoplay held fire and lost the level" || fail "the soldiers did not kill the dragon"
[ "$(echo "$out" | grep -c -F 'LevelManager: level failed')" -eq 1 ] || fail "the level did not fail exactly once"
[ "$(echo "$out" | grep -c -F '"status":"fail"')" -eq 1 ] || fail "analytics did not get exactly one fail"
failed="$(echo "$out" | grep -n -m1 -F 'LevelManager: level failed' | cut -d: -f1)"
if echo "$out" | tail -n "+$failed" | grep -q -E 'level complete|"status":"complete"|autoplay: killed'; then
  fail "something completed after the failure"
fi
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
