#!/usr/bin/env bash
# The real start-up, headless: intro, then the game scene in its element
# phase with the loading screen turned off.
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
out="$("$wyrm" --headless --frames 600 --data-dir "$tmp/data" 2>"$tmp/err")" || { cat "$tmp/err"; exit 1; }
echo "$out"
fail() { echo "FAIL: $1"; cat "$tmp/err"; exit 1; }
line() { grep -n -m1 -F "$1" <<<"$out" | cut -d: -f1; }
intro="$(line "Intro: loading build index 1")"
game="$(line "scene 'scenes/game.json' (build index 1)")"
phase="$(line "LevelManager: element phase, level 1 (build index 0)")"
off="$(line "Loading: screen off")"
[ -n "$intro" ] || fail "the intro did not load the next scene"
[ -n "$game" ] || fail "the game scene was not reached"
[ -n "$phase" ] || fail "the element phase did not begin"
[ -n "$off" ] || fail "the loading screen was not turned off"
[ "$intro" -lt "$game" ] && [ "$game" -lt "$phase" ] && [ "$phase" -lt "$off" ] || fail "phases out of order"
if grep -q -F "LevelManager: game phase" <<<"$out"; then fail "the game phase began without elements"; fi
if grep -q '^error: ' "$tmp/err"; then fail "errors were logged"; fi
echo "ok"
