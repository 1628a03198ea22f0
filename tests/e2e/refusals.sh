#!/usr/bin/env bash
# Runs that cannot do what was asked fail with a clear message and a
# non-zero exit, never "success".
set -uo pipefail
wyrm="$1" assets="$2"
tmp="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
failures=0

# expect CODE MESSAGE -- ARGS...: the exit code and a part of stderr.
expect() {
  local code="$1" message="$2"
  shift 3
  "$wyrm" "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" != "$code" ] || ! grep -q -F -- "$message" "$tmp/err"; then
    echo "FAIL: wyrm $* exited $got (want $code) and said:"
    cat "$tmp/err"
    failures=$((failures + 1))
  else
    echo "ok: wyrm $* -> $code: $(grep -m1 -F -- "$message" "$tmp/err")"
  fi
}

mkdir -p "$tmp/data" "$tmp/a directory"
expect 2 "--levels needs a count from 1" -- --headless --autoplay --levels -3 --data-dir "$tmp/data"
expect 2 "--levels needs a count from 1" -- --headless --autoplay --levels 200000 --data-dir "$tmp/data"
expect 2 "--data-dir needs a value, not an empty one" -- --headless --data-dir ''
expect 2 "--screenshot needs at least one frame" -- --headless --screenshot "$tmp/x.png" --frames 0
expect 1 "is a directory" -- --headless --replay "$tmp/a directory" --data-dir "$tmp/data"
expect 1 "larger than" -- --headless --replay /dev/zero --data-dir "$tmp/data"

# A level list that is empty, or that names an object the scene lacks.
for case in empty missing; do
  cp -r "$assets" "$tmp/assets-$case"
  python3 - "$tmp/assets-$case/scenes/game.json" "$case" <<'PY'
import json, sys
path, case = sys.argv[1], sys.argv[2]
scene = json.load(open(path))
def walk(objects):
    for o in objects:
        for b in o.get("behaviours", []):
            if b.get("type") == "Levels":
                b["fields"]["levels"] = [] if case == "empty" else ["Levels/No Such Level"]
        walk(o.get("children", []))
walk(scene["roots"] if "roots" in scene else scene["objects"])
json.dump(scene, open(path, "w"), indent=1)
PY
  expect 1 "error" -- --headless --frames 300 --assets "$tmp/assets-$case" --data-dir "$tmp/data-$case"
done

# A store another SQLite client keeps locked is not the game's to reset.
"$wyrm" --headless --frames 1 --data-dir "$tmp/locked" >/dev/null 2>&1
(echo "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"; sleep 8) | sqlite3 "$tmp/locked/wyrm.db" &
sleep 1
expect 1 "locked" -- --headless --frames 1 --data-dir "$tmp/locked"
if compgen -G "$tmp/locked/*damaged*" >/dev/null; then
  echo "FAIL: the locked store was kept aside as damaged"
  failures=$((failures + 1))
fi

# A data directory this user cannot write: headless refuses, a window plays
# on and says progress is not saved. Root writes anywhere, so as root the
# game runs as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
mkdir -p "$tmp/ro" && chmod 755 "$tmp" && chmod 555 "$tmp/ro" && mkdir -m 777 "$tmp/shots"
wyrm_real="$wyrm"
# Leaks are checked by the window tests; as another user the GL driver's
# stacks do not symbolise, so its suppressions cannot match.
run_as() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "${as_user[@]}" "$wyrm_real" "$@"; }
wyrm="run_as"
expect 1 "cannot save progress" -- --headless --frames 1 --data-dir "$tmp/ro"
expect 0 "progress will not be saved" -- --screenshot "$tmp/shots/ro.png" --frames 2 --data-dir "$tmp/ro"
wyrm="$wyrm_real"
# The window says so too: the notice's yellow line along the top, which a
# run that can save does not show.
"$wyrm" --screenshot "$tmp/shots/rw.png" --frames 2 --data-dir "$tmp/rw" >/dev/null 2>&1
notice_pixels() {
  convert "$1" -crop 600x24+0+4 +repage -fuzz 12% -fill white -opaque "rgb(255,219,89)" \
    -fill black +opaque white -format "%[fx:round(mean*w*h)]" info:
}
ro_px=$(notice_pixels "$tmp/shots/ro.png")
rw_px=$(notice_pixels "$tmp/shots/rw.png")
if [ "$ro_px" -lt 200 ] || [ "$rw_px" -gt 20 ]; then
  echo "FAIL: the read-only notice is not on screen ($ro_px notice pixels read-only, $rw_px writable)"
  failures=$((failures + 1))
fi
[ -z "$(ls -A "$tmp/ro")" ] || { echo "FAIL: files were left in the read-only directory"; failures=$((failures + 1)); }

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all refusals clear"
