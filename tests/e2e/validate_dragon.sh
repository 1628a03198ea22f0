#!/usr/bin/env bash
# wyrm-tool validate accepts the shipped dragon and rejects the faults that
# would index past a list at run time: an egg hatching a model the dragon
# does not have, a robot tongue without its emitter slot, a model list
# shorter than the others.
set -euo pipefail
tool="$1"
assets="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; cat "$tmp/out" 2>/dev/null || true; exit 1; }
"$tool" validate --assets "$assets" >"$tmp/out" 2>&1 || true
if grep -q -E "(eggId|RobotTongueSMR|dragonModel|dragonEyes)" "$tmp/out"; then fail "the shipped dragon has problems"; fi
cp -r "$assets" "$tmp/bad"
python3 - "$tmp/bad" <<'PY'
import json, sys
root = sys.argv[1]
def edit(path, fn):
    p = f"{root}/{path}"
    d = json.load(open(p))
    fn(d["objects"][0])
    json.dump(d, open(p, "w"))
def far_egg(egg):
    for b in egg["behaviours"]:
        if b["type"] == "EggModel": b["fields"]["eggId"] = 6
def short_tongue_and_lists(dragon):
    fields = dragon["behaviours"][0]["fields"]
    fields["dragonEyes"] = fields["dragonEyes"][:5]
    mouth = next(c for c in dragon["children"] if c["name"] == "Mouth")
    robot = next(c for c in mouth["children"] if c["name"] == "Robot")
    r = robot["children"][0]["behaviours"][0]["fields"]
    r["materials"] = r["materials"][:7]
    r["parts"] = [p for p in r["parts"] if p.get("slot", 0) < 7]
edit("templates/selection/egg_obsidian.json", far_egg)
edit("templates/dragon.json", short_tongue_and_lists)
PY
if "$tool" validate --assets "$tmp/bad" >"$tmp/out" 2>&1; then fail "a broken dragon was accepted"; fi
expect() { grep -q -F "$1" "$tmp/out" || fail "no problem reported: $1"; }
expect "egg template 'templates/selection/egg_obsidian.json': eggId 6 is outside the dragon's 6 models"
expect "egg template 'templates/selection/egg_obsidian.json': eggId 6 is outside the hatching screen's 6 dragons"
expect "the renderer has 7 material slots; the emitter needs slot 7"
expect "6 entries in \"dragon\", 6 in \"dragonModel\", 5 in \"dragonEyes\""
echo "ok"
