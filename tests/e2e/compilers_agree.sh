#!/usr/bin/env bash
# Two builds of the game (e.g. GCC and Clang) play the same seeded two-level
# bot run to the same end state.
set -euo pipefail
a="$1"
b="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
run() {
  "$1" --headless --autoplay --levels 2 --seed 11 --state-hash --data-dir "$tmp/$2" >"$tmp/$2.out" 2>"$tmp/$2.err" || {
    echo "FAIL: $1 did not finish the run"; cat "$tmp/$2.out" "$tmp/$2.err"; exit 1; }
  grep -q -F "wyrm: autoplay won 2 of 2 levels" "$tmp/$2.out" || { echo "FAIL: $1 did not win two levels"; exit 1; }
  grep '^state-hash:' "$tmp/$2.out"
}
ha="$(run "$a" a)"
hb="$(run "$b" b)"
echo "$a: $ha"
echo "$b: $hb"
[ -n "$ha" ] || { echo "FAIL: no state hash printed"; exit 1; }
[ "$ha" = "$hb" ] || { echo "FAIL: the two builds end the same seeded run in different states"; exit 1; }
echo "ok: both builds agree"
