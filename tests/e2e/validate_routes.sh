#!/usr/bin/env bash
# wyrm-tool validate accepts the shipped routes and rejects broken ones:
# a level without waypoints, an empty group, soldiers at the finish, a
# walking leg, a missing chest,
# a fly-in that ends beside the first waypoint, soldiers' tuning out of range
# and numbers beyond the world.
set -euo pipefail
tool="$1"
assets="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; cat "$tmp/out" 2>/dev/null || true; exit 1; }
# The whole asset set is game_assets_validate's; here only route problems count.
"$tool" validate --assets "$assets" >"$tmp/out" 2>&1 || true
if grep -q -E "level '[^']*': (the route|waypoint|no chest|no fly-in|fly-in|tuning)" "$tmp/out"; then
  fail "a shipped route has problems"
fi
cp -r "$assets" "$tmp/bad"
cp -r "$assets" "$tmp/far_stop"
cp -r "$assets" "$tmp/far_path"
python3 - "$tmp" <<'PY'
import json, sys
tmp = sys.argv[1]
def edit(n, fn, root=f"{tmp}/bad"):
    p = f"{root}/routes/level_{n:02d}.json"
    d = json.load(open(p))
    fn(d["objects"][0])
    json.dump(d, open(p, "w"))
def no_waypoints(r): r["children"] = [c for c in r["children"] if c["name"] == "Fly In"]
def no_chest(r): r["children"][-1]["children"] = [c for c in r["children"][-1]["children"] if c["name"] != "Chest"]
def path_beside(r): r["children"][0]["behaviours"][0]["fields"]["points"][-1][0] += 10
def empty_and_walking(r):
    r["children"][1]["children"] = []
    r["children"][2]["behaviours"][0]["fields"]["movementType"] = 0
def far_stop(r): r["children"][1].setdefault("transform", {})["position"] = [1e308, 0, 0]
def far_path(r): r["children"][0]["behaviours"][0]["fields"]["points"][0][2] = -1e300
edit(2, far_stop, f"{tmp}/far_stop")
edit(4, far_path, f"{tmp}/far_path")
edit(3, no_waypoints)
edit(5, no_chest)
edit(7, path_beside)
edit(9, empty_and_walking)
def tuning(r):
    t = next(b for b in r["behaviours"] if b["type"] == "LevelTuning")["fields"]
    t["knight"]["dmg"] = 500
    t["archer"]["attackSpeed"] = 0
edit(11, tuning)
def soldiers_at_the_chest(r):
    stops = [c for c in r["children"] if c["name"].startswith("Waypoint")]
    stops[-1]["children"] += [c for c in stops[0]["children"] if "template" in c and "knight" in c["template"]]
edit(13, soldiers_at_the_chest)
PY
if "$tool" validate --assets "$tmp/bad" >"$tmp/out" 2>&1; then fail "broken routes were accepted"; fi
expect() { grep -q -F "$1" "$tmp/out" || fail "no problem reported: $1"; }
expect "level 'Levels/Level 3': the route has no waypoints"
expect "level 'Levels/Level 5': no chest under the last waypoint"
expect "level 'Levels/Level 7': fly-in path 'Levels/Level 7/Content/Route/Fly In' ends at"
expect "Level 9/Content/Route/Waypoint 1': its enemy group is empty"
expect "Level 9/Content/Route/Waypoint 2': movementType must be Fly"
expect "Level 13/Content/Route/Waypoint 3': the last waypoint holds 4 soldiers, who are never fought"
expect "level 'Levels/Level 11': tuning on 'Levels/Level 11/Content/Route': knight.dmg is 500"
expect "level 'Levels/Level 11': tuning on 'Levels/Level 11/Content/Route': archer.attackSpeed is 0"
[ "$(grep -c 'Level 1\b\|Level 1/' "$tmp/out" || true)" -eq 0 ] || fail "a sound level was reported"
far() {
  if "$tool" validate --assets "$tmp/$1" >"$tmp/out" 2>&1; then fail "$1: a route beyond the world was accepted"; fi
  expect "$2"
}
far far_stop "routes/level_02.json: object 'Route/Waypoint 1': transform \"position\": 1e+308 is beyond the world bound"
far far_path "routes/level_04.json: object 'Route/Fly In': behaviour 'SplinePath': field 'points[0]': -1e+300 is beyond the world bound"
echo "ok"
