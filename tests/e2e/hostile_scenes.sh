#!/usr/bin/env bash
# wyrm-tool refuses scenes nested or expanded past the loader's limits with
# an error naming the file, instead of overflowing the stack or the memory.
set -euo pipefail
tool="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; cat "$tmp/out" 2>/dev/null || true; exit 1; }
mkdir -p "$tmp/a/scenes" "$tmp/a/templates"
python3 - "$tmp/a" <<'PY'
import json, sys
root = sys.argv[1]
deep = '{"name": "n", "children": [' * 5000 + '{"name": "leaf"}' + ']}' * 5000
open(f"{root}/scenes/deep.json", "w").write('{"objects": [' + deep + ']}')
open(f"{root}/build.json", "w").write(json.dumps({"scenes": ["scenes/deep.json"]}))
json.dump({"objects": [{"name": "leaf"}]}, open(f"{root}/templates/t0.json", "w"))
for level in range(1, 8):
    kids = [{"template": f"templates/t{level - 1}.json", "name": f"c{i}"} for i in range(10)]
    json.dump({"objects": [{"name": "n", "children": kids}]}, open(f"{root}/templates/t{level}.json", "w"))
PY
if "$tool" level list "$tmp/a/scenes/deep.json" >"$tmp/out" 2>&1; then fail "level list accepted a 5000-deep scene"; fi
grep -q "deep.json: line 1: JSON nested deeper than" "$tmp/out" || fail "level list: no clear error"
if "$tool" validate --assets "$tmp/a" >"$tmp/out" 2>&1; then fail "validate accepted hostile scenes"; fi
grep -q "scenes/deep.json: line 1: JSON nested deeper than" "$tmp/out" || fail "validate: no depth error"
grep -q "template 'templates/t7.json'.*more than 100000 objects in one load" "$tmp/out" || fail "validate: no expansion error"
echo "ok"
