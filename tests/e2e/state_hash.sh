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
