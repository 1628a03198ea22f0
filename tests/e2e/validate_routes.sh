#!/usr/bin/env bash
# wyrm-tool validate accepts the shipped routes and rejects broken ones:
# a level without waypoints, an empty group, a walking leg, a missing chest
# and a fly-in that ends beside the first waypoint.
set -euo pipefail
tool="$1"
assets="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $1"; cat "$tmp/out" 2>/dev/null || true; exit 1; }
# The whole asset set is game_assets_validate's; here only route problems count.
"$tool" validate --assets "$assets" >"$tmp/out" 2>&1 || true
if grep -q -E "level '[^']*': (the route|waypoint|no chest|no fly-in|fly-in)" "$tmp/out"; then
  fail "a shipped route has problems"
fi
cp -r "$assets" "$tmp/bad"
python3 - "$tmp/bad" <<'PY'
import json, sys
root = sys.argv[1]
def edit(n, fn):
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
edit(3, no_waypoints)
edit(5, no_chest)
edit(7, path_beside)
edit(9, empty_and_walking)
PY
if "$tool" validate --assets "$tmp/bad" >"$tmp/out" 2>&1; then fail "broken routes were accepted"; fi
expect() { grep -q -F "$1" "$tmp/out" || fail "no problem reported: $1"; }
expect "level 'Levels/Level 3': the route has no waypoints"
expect "level 'Levels/Level 5': no chest under the last waypoint"
expect "level 'Levels/Level 7': fly-in path 'Levels/Level 7/Content/Route/Fly In' ends at"
expect "Level 9/Content/Route/Waypoint 1': its enemy group is empty"
expect "Level 9/Content/Route/Waypoint 2': movementType must be Fly"
[ "$(grep -c 'Level 1\b\|Level 1/' "$tmp/out" || true)" -eq 0 ] || fail "a sound level was reported"
echo "ok"
