#!/usr/bin/env bash
# third_party_check.sh DIR: no source under DIR includes a third-party
# library that an engine module wraps (JSON, SDL, SQLite, Bullet, GL,
# Recast/Detour, stb).
set -u
dir=$1
[ -d "$dir" ] || { echo "no such directory: $dir"; exit 1; }
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](nlohmann/|SDL|sqlite3|bullet/|btBullet|Bullet|LinearMath/|BulletCollision/|BulletDynamics/|epoxy/|GL/|GLES|Recast|Detour|stb_)'
found=$(grep -rnE --include='*.h' --include='*.cpp' --include='*.inc' "$pattern" "$dir")
if [ -n "$found" ]; then
  echo "third-party headers included outside their engine module:"
  echo "$found"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
