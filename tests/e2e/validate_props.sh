#!/usr/bin/env bash
# wyrm-tool validate rejects broken props, one level each: a crate without
# its fire, a cage without its happy bubbles, a barrel behind a rock, a level
# with no crate; the levels left alone report nothing.
set -euo pipefail
tool="$1"
assets="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; cat "$tmp/out" 2>/dev/null || true; exit 1; }
cp -r "$assets" "$tmp/bad"
python3 - "$tmp/bad" <<'PY'
import json, math, sys
root = sys.argv[1]
scene = f"{root}/scenes/game.json"
d = json.load(open(scene))
levels = next(o for o in d["objects"] if o["name"] == "Levels")["children"]
def content(n): return next(c for c in levels[n - 1]["children"] if c["name"] == "Content")
def prop(n, name): return next(c for c in content(n)["children"] if c.get("name") == name)
prop(2, "Crate 1")["fields"] = {"Crate": {"burnFx": None}}
prop(3, "Cage 1")["fields"] = {"Cage": {"happyBubble": None}}
# A rock two units in front of the barrel, on the aim's way down to it.
barrel = prop(4, "Barrel 1")["transform"]["position"]
route = json.load(open(f"{root}/routes/level_04.json"))["objects"][0]["children"]
stops = [c["transform"]["position"] for c in route if c["name"].startswith("Waypoint")]
w = min(stops, key=lambda s: math.hypot(s[0] - barrel[0], s[2] - barrel[2]))
dx, dz = w[0] - barrel[0], w[2] - barrel[2]
L = math.hypot(dx, dz)
content(4)["children"].append({"name": "Rock", "transform": {"position": [barrel[0] + 2 * dx / L, 1.2, barrel[2] + 2 * dz / L]},
                               "behaviours": [{"type": "SphereCollider", "fields": {"radius": 1.3}}]})
content(6)["children"] = [c for c in content(6)["children"] if c.get("template") != "templates/crate.json"]
json.dump(d, open(scene, "w"))
PY
if "$tool" validate --assets "$tmp/bad" >"$tmp/out" 2>&1; then fail "broken props were accepted"; fi
expect() { grep -q -F "$1" "$tmp/out" || fail "no problem reported: $1"; }
expect "level 'Levels/Level 2': crate 'Levels/Level 2/Content/Crate 1': no burnFx"
expect "level 'Levels/Level 3': cage 'Levels/Level 3/Content/Cage 1': no happyBubble"
expect "level 'Levels/Level 4': barrel 'Levels/Level 4/Content/Barrel 1/TNT': the aim from the nearest waypoint"
expect "does not reach its main collider (it meets 'Levels/Level 4/Content/Rock' first)"
expect "level 'Levels/Level 6': no crate to break"
for n in 1 5 7 15; do
  if grep -q "Level $n'\|Level $n/" "$tmp/out"; then fail "level $n was left alone but reported"; fi
done
echo "ok"
