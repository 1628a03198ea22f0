#!/usr/bin/env bash
# The bot plays level 1 in a small window (a display is needed: ctest runs
# under xvfb-run) and writes a picture at three moments; each shows the
# screen a player would see then, told apart by a few colours of the HUD.
# --screenshot in the same run pictures its last frame: the bot's win, not
# the third frame of a run cut short there.
set -euo pipefail
wyrm="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$wyrm" --autoplay --levels 1 --size 270x480 --shots "$tmp/l1" --screenshot "$tmp/l1-end.png" --data-dir "$tmp/data" >"$tmp/out" 2>"$tmp/err" || {
  cat "$tmp/out" "$tmp/err"; echo "FAIL: the window run failed"; exit 1; }
grep -q -F "wyrm: autoplay won 1 of 1 levels" "$tmp/out" || { cat "$tmp/out"; echo "FAIL: level 1 was not won"; exit 1; }
python3 - "$tmp/l1" <<'PY'
import struct, sys, zlib

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ': not a PNG'
    pos, idat = 8, b''
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    assert depth == 8 and ctype in (2, 6), path + ': not 8-bit RGB(A)'
    bpp = 3 if ctype == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return rows

def share(rows, test, top=0.0, bottom=1.0, left=0.0, right=1.0):
    band = [r[int(len(r) * left):int(len(r) * right)] for r in rows[int(len(rows) * top):int(len(rows) * bottom)]]
    return sum(1 for r in band for p in r if test(*p)) / float(sum(len(r) for r in band))

# The pause button shares the level bar's navy in the top-right corner,
# so the bar is looked for left of it.
# The fight's health bar green, the start screen's level bar, the end
# panel's deep blue and the next button's green.
health = lambda r, g, b: g > 150 and r < 170 and b < 140 and g - r > 50 and g - b > 70
level_bar = lambda r, g, b: 35 <= r <= 65 and 45 <= g <= 75 and 85 <= b <= 120
end_panel = lambda r, g, b: 25 <= r <= 50 and 25 <= g <= 50 and 55 <= b <= 85
button = lambda r, g, b: g > 150 and r < 110 and b < 100
prefix, failed = sys.argv[1], []
shots = {m: read_png(prefix + '-' + m + '.png') for m in ('gallery', 'fight', 'success', 'end')}
checks = [
    ('gallery', 'the level bar at the top', share(shots['gallery'], level_bar, 0, 0.1, 0, 0.75) > 0.3),
    ('gallery', 'no end panel', share(shots['gallery'], end_panel, 0.3, 0.7) < 0.05),
    ('fight', 'the health bar at the top', share(shots['fight'], health, 0, 0.1) > 0.02),
    ('fight', 'the level bar gone', share(shots['fight'], level_bar, 0, 0.1, 0, 0.75) < 0.05),
    ('fight', 'no end panel', share(shots['fight'], end_panel, 0.3, 0.7) < 0.05),
    ('success', 'the end panel in the middle', share(shots['success'], end_panel, 0.3, 0.7) > 0.3),
    ('success', 'the green next button', share(shots['success'], button, 0.45, 0.95) > 0.03),
    ('end', 'the end panel in the middle', share(shots['end'], end_panel, 0.3, 0.7) > 0.3),
    ('end', 'the green next button', share(shots['end'], button, 0.45, 0.95) > 0.03),
]
for shot, what, ok in checks:
    print(('ok  ' if ok else 'FAIL') + ' ' + shot + ': ' + what)
    if not ok: failed.append(what)
sys.exit(1 if failed else 0)
PY
echo "ok"
