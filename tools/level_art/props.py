# Prop and ground templates for the five themes, written as scene templates.
import json, math, random, os
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

OUT = os.path.join(ROOT, 'assets/templates/props')

def rnd(v):
    if isinstance(v, (list, tuple)): return [rnd(x) for x in v]
    return round(v, 3) if isinstance(v, float) else v

def P(shape, color, pos=(0,0,0), rot=None, scale=None, **kw):
    p = {"shape": shape}
    for k, v in kw.items():
        p[k] = rnd(v)
    p["position"] = [round(x, 3) for x in pos]
    if rot: p["rotation"] = [round(x, 2) for x in rot]
    if scale: p["scale"] = [round(x, 3) for x in scale]
    p["color"] = color
    return p

def write(name, title, parts, flat=True):
    os.makedirs(OUT, exist_ok=True)
    doc = {"objects": [{"name": title, "behaviours": [{"type": "MeshRenderer", "fields": {
        "parts": parts, "materials": ["shader:Lit"], "flat": flat}}]}]}
    with open(os.path.join(OUT, name + '.json'), 'w') as f:
        json.dump(doc, f, indent=1)
        f.write('\n')

# ---- building blocks -------------------------------------------------------
def round_tree(x, z, h, r, trunk='#7a5230', leaf=('#4f9a3a', '#62ad45'), seg=8):
    out = [P('cylinder', trunk, (x, h * 0.35, z), radius=0.28 * r / 1.8, radiusTop=0.2 * r / 1.8, height=h * 0.7, segments=6)]
    out.append(P('sphere', leaf[0], (x, h * 0.7, z), radius=r, segments=seg))
    out.append(P('sphere', leaf[1], (x + r * 0.35, h * 0.7 + r * 0.55, z - r * 0.2), radius=r * 0.7, segments=seg))
    return out

def pine(x, z, h, trunk='#6b4a2e', leaf=('#2f7a3c', '#3a8c46', '#46a050'), cap=None, seg=7):
    out = [P('cylinder', trunk, (x, h * 0.12, z), radius=0.22 * h / 7, height=h * 0.24, segments=5)]
    tiers = len(leaf)
    for i in range(tiers):
        rr = h * (0.30 - i * 0.06)
        hh = h * (0.42 - i * 0.05)
        y = h * 0.2 + i * h * 0.22 + hh * 0.5
        out.append(P('cone', leaf[i], (x, y, z), radius=rr, height=hh, segments=seg))
        if cap:
            out.append(P('cone', cap, (x, y + hh * 0.28, z), radius=rr * 0.45, height=hh * 0.45, segments=seg))
    return out

def rock(x, z, s, color, rng, y=0.0, seg=6):
    return [P('sphere', color, (x, y + s * 0.25, z), (rng.uniform(-12, 12), rng.uniform(0, 360), rng.uniform(-12, 12)),
              (s * rng.uniform(0.9, 1.3), s * rng.uniform(0.55, 0.8), s * rng.uniform(0.8, 1.1)), radius=1.0, segments=seg)]

def tent(x, z, yaw, cloth, stripe, w=3.2, h=2.6, d=3.6):
    # A ridge tent: an extruded triangle with a darker ridge strip and a pole.
    a = math.radians(yaw)
    out = [P('extrude', cloth, (x, 0, z), (0, yaw, 0), points=[[-w / 2, 0, 0], [0, h, 0], [w / 2, 0, 0]], size=[1, 1, d])]
    out.append(P('box', stripe, (x, h - 0.05, z), (0, yaw, 0), size=[0.35, 0.25, d + 0.1]))
    out.append(P('cylinder', '#5a4028', (x + math.sin(a) * (d / 2 + 0.15), h * 0.55, z + math.cos(a) * (d / 2 + 0.15)), radius=0.07, height=h * 1.1, segments=5))
    return out

def flag(x, z, h, cloth):
    return [P('cylinder', '#5a4028', (x, h / 2, z), radius=0.08, height=h, segments=5),
            P('box', cloth, (x + 0.6, h - 0.45, z), size=[1.2, 0.8, 0.06])]

# ---- meadow ----------------------------------------------------------------
def meadow():
    rng = random.Random(11)
    parts = []
    for (x, z, h, r) in [(0, 0, 7.5, 2.4), (4.2, 3.0, 6.0, 1.9), (-3.6, 2.4, 5.2, 1.7), (1.4, -3.6, 4.2, 1.4)]:
        parts += round_tree(x, z, h, r)
    parts += [P('sphere', '#4c9238', (-1.8, 0.5, -2.0), radius=1.0, scale=(1.3, 0.8, 1.0), segments=7),
              P('sphere', '#5aa542', (3.0, 0.45, -1.0), radius=0.9, scale=(1.2, 0.8, 1.0), segments=7)]
    write('meadow_trees', 'Trees', parts)

    parts = []
    for (x, z, h) in [(0, 0, 9.0), (3.5, 2.5, 7.0), (-3.0, 1.5, 6.2), (1.0, -3.5, 5.4), (-2.2, -2.8, 4.2)]:
        parts += pine(x, z, h)
    write('meadow_pines', 'Pines', parts)

    parts = []
    parts += rock(0, 0, 2.4, '#9ba2a8', rng) + rock(2.2, 1.0, 1.5, '#878e96', rng) + rock(-1.8, 1.4, 1.1, '#a9afb5', rng)
    parts += [P('sphere', '#5aa542', (1.0, 0.4, -1.6), radius=0.9, scale=(1.3, 0.8, 1.1), segments=7),
              P('sphere', '#4c9238', (-2.4, 0.35, -0.6), radius=0.7, scale=(1.2, 0.8, 1.0), segments=7)]
    for (fx, fz, c) in [(0.2, -2.2, '#f2e14a'), (-0.6, -2.6, '#f5f1ea'), (2.6, -1.9, '#e8586a')]:
        parts.append(P('sphere', c, (fx, 0.25, fz), radius=0.22, segments=5))
    write('meadow_rocks', 'Rocks', parts)

    parts = []
    for i in range(6):
        parts.append(P('box', '#8a5a32', (i * 2.0 - 5.0, 0.6, 0), (0, 0, rng.uniform(-3, 3)), size=[0.22, 1.3, 0.22]))
    parts += [P('box', '#a06a3c', (0, 0.95, 0), size=[10.4, 0.16, 0.1]), P('box', '#a06a3c', (0, 0.45, 0), size=[10.4, 0.16, 0.1])]
    parts += [P('sphere', '#5aa542', (-3.5, 0.35, 0.6), radius=0.8, scale=(1.4, 0.7, 1.0), segments=7),
              P('sphere', '#4c9238', (3.0, 0.35, -0.6), radius=0.7, scale=(1.3, 0.7, 1.0), segments=7)]
    write('meadow_fence', 'Fence', parts)

    parts = tent(0, 0, 20, '#e05a48', '#f4ede0') + tent(4.4, -2.2, -35, '#f4ede0', '#e05a48', w=2.6, h=2.2, d=3.0)
    parts += flag(2.0, 2.6, 4.5, '#f2c744')
    parts += [P('box', '#9a6a3a', (-2.6, 0.45, -2.2), (0, 25, 0), size=[0.9, 0.9, 0.9]), P('box', '#8a5c30', (-2.4, 1.25, -2.1), (0, 10, 0), size=[0.7, 0.7, 0.7])]
    write('meadow_camp', 'Camp', parts)

    parts = [P('sphere', '#5e9c40', (0, 0, 0), radius=1, scale=(34, 13, 26), segments=10),
             P('sphere', '#6aaa48', (22, 0, 8), radius=1, scale=(22, 9, 18), segments=9)]
    for (x, z, h) in [(-6, 6, 8), (2, 9, 9), (-12, 2, 7), (8, 4, 8), (26, 10, 7)]:
        for q in pine(x, z, h):
            q['position'][1] += 9.5 if x < 20 else 6.5
            parts.append(q)
    write('meadow_hill', 'Hill', parts)

# ---- desert ----------------------------------------------------------------
def cactus(x, z, h, c=('#4f9a4a', '#3f8a42')):
    out = [P('capsule', c[0], (x, h / 2, z), radius=0.45, height=h, segments=8)]
    out.append(P('capsule', c[1], (x + 0.85, h * 0.55, z), (0, 0, 0), radius=0.3, height=h * 0.38, segments=7))
    out.append(P('capsule', c[1], (x + 0.55, h * 0.38, z), (0, 0, 90), radius=0.28, height=1.0, segments=7))
    out.append(P('capsule', c[1], (x - 0.8, h * 0.68, z), radius=0.28, height=h * 0.3, segments=7))
    out.append(P('capsule', c[1], (x - 0.5, h * 0.55, z), (0, 0, 90), radius=0.26, height=0.9, segments=7))
    return out

def desert():
    rng = random.Random(12)
    parts = cactus(0, 0, 5.5) + cactus(3.5, 2.5, 4.0) + cactus(-3.0, 1.8, 3.2)
    parts += [P('sphere', '#5aa04a', (1.6, 0.4, -1.8), radius=0.6, segments=7), P('sphere', '#f0708a', (1.6, 0.95, -1.8), radius=0.18, segments=5)]
    parts += rock(-1.5, -2.2, 1.2, '#c9743f', rng)
    write('desert_cacti', 'Cacti', parts)

    parts = rock(0, 0, 2.8, '#c9743f', rng) + rock(2.6, 1.2, 1.8, '#b8633a', rng) + rock(-2.2, 1.0, 1.4, '#d98a52', rng) + rock(0.8, -2.2, 0.9, '#b8633a', rng)
    parts += [P('sphere', '#a59a4a', (-1.4, 0.3, -1.8), radius=0.6, scale=(1.4, 0.6, 1.2), segments=6)]
    write('desert_rocks', 'Rocks', parts)

    # A canyon wall: stacked slabs with banded colours; long along z.
    parts = []
    bands = ['#b85a34', '#d4804a', '#c46a3c', '#e09a5e']
    z = -14.0
    while z < 14.0:
        w = rng.uniform(5, 8)
        hgt = rng.uniform(7, 12)
        dx = rng.uniform(-1.2, 1.2)
        y = 0.0
        k = 0
        while y < hgt - 0.5:
            t = min(rng.uniform(1.6, 3.0), hgt - y)
            parts.append(P('box', bands[k % 4], (dx + rng.uniform(-0.4, 0.4), y + t / 2, z + w / 2), (0, rng.uniform(-6, 6), 0),
                           size=[6.5 - k * 0.5, t, w]))
            y += t
            k += 1
        z += w * 0.85
    write('canyon_wall', 'Canyon Wall', parts)

    parts = []
    y = 0.0
    for i, (r, t) in enumerate([(16, 6), (14.5, 5), (13.2, 6), (11.8, 4)]):
        parts.append(P('cylinder', bands[i % 4], (0, y + t / 2, 0), radius=r, radiusTop=r * 0.94, height=t, segments=8))
        y += t
    parts.append(P('cylinder', '#c99a5a', (0, y + 0.3, 0), radius=11.2, height=0.6, segments=8))
    parts += [P('cylinder', bands[1], (20, 4, 6), radius=6, radiusTop=5.2, height=8, segments=7), P('cylinder', bands[0], (20, 9, 6), radius=5.2, radiusTop=4.6, height=2, segments=7)]
    write('desert_mesa', 'Mesa', parts)

    parts = tent(0, 0, 15, '#ecd9ad', '#c8463c', w=3.6, h=2.8, d=4.0) + tent(4.6, -2.0, -30, '#c8463c', '#ecd9ad', w=2.8, h=2.3, d=3.2)
    parts += flag(-2.6, 1.8, 4.8, '#3c7ac8')
    parts += [P('cylinder', '#b0402e', (-2.4, 0.6, -2.4), radius=0.5, height=1.2, segments=9), P('cylinder', '#f2c744', (-2.4, 0.6, -2.4), radius=0.52, height=0.22, segments=9)]
    write('desert_camp', 'Camp', parts)

# ---- snowy pass ------------------------------------------------------------
def snow():
    rng = random.Random(13)
    parts = []
    for (x, z, h) in [(0, 0, 9.0), (3.6, 2.6, 7.2), (-3.2, 1.8, 6.4), (1.2, -3.4, 5.0), (-2.6, -2.6, 4.0)]:
        parts += pine(x, z, h, trunk='#5a3e28', leaf=('#24603f', '#2c6e48', '#357c52'), cap='#f4f8fc')
    parts += [P('sphere', '#f1f5fa', (2.6, 0.2, -1.0), radius=1.1, scale=(1.4, 0.5, 1.1), segments=7)]
    write('snow_pines', 'Snowy Pines', parts)

    parts = []
    for (x, z, s, c) in [(0, 0, 2.6, '#7c8896'), (2.4, 1.2, 1.7, '#6c7886'), (-2.0, 1.2, 1.3, '#8a96a4')]:
        q = rock(x, z, s, c, rng)[0]
        parts.append(q)
        cap = dict(q); cap['color'] = '#f3f7fb'; cap['position'] = [q['position'][0], q['position'][1] + s * 0.32, q['position'][2]]
        cap['scale'] = [q['scale'][0] * 0.7, q['scale'][1] * 0.4, q['scale'][2] * 0.7]
        parts.append(cap)
    write('snow_rocks', 'Snowy Rocks', parts)

    parts = []
    for (x, z, h, r, c) in [(0, 0, 5.5, 0.9, '#9fd4ea'), (1.4, 0.8, 3.6, 0.7, '#c4e8f6'), (-1.2, 0.6, 4.2, 0.75, '#b2def0'), (0.4, -1.3, 2.6, 0.6, '#d6f0fa')]:
        parts.append(P('cone', c, (x, h / 2 - 0.2, z), (rng.uniform(-8, 8), 0, rng.uniform(-8, 8)), radius=r, height=h, segments=5))
    parts += [P('sphere', '#f1f5fa', (0, 0.1, 0), radius=1.8, scale=(1.3, 0.35, 1.2), segments=7)]
    write('ice_spikes', 'Ice Spikes', parts)

    parts = [P('cone', '#7f8ca0', (0, 14, 0), radius=26, height=28, segments=7),
             P('cone', '#f4f8fc', (0, 23.3, 0), radius=12.8, height=13.6, segments=7),
             P('cone', '#8d9aae', (22, 10, 8), radius=18, height=20, segments=6),
             P('cone', '#f4f8fc', (22, 16.6, 8), radius=8.2, height=9.2, segments=6),
             P('cone', '#6f7c90', (-18, 8, 10), radius=15, height=16, segments=6),
             P('cone', '#eef3f9', (-18, 13.2, 10), radius=6.5, height=7.0, segments=6)]
    write('snow_mountain', 'Mountains', parts)

    parts = tent(0, 0, 10, '#3f6fb8', '#f2f5f8', w=3.2, h=2.6, d=3.6) + tent(4.2, -2.4, -30, '#c8463c', '#f2f5f8', w=2.6, h=2.2, d=3.0)
    parts += flag(-2.2, 2.2, 4.5, '#c8463c')
    parts += [P('box', '#9a6a3a', (-2.4, 0.45, -2.4), (0, 20, 0), size=[0.9, 0.9, 0.9]), P('box', '#f3f7fb', (-2.4, 0.95, -2.4), (0, 20, 0), size=[0.95, 0.12, 0.95])]
    write('snow_camp', 'Camp', parts)

# ---- volcanic fort -----------------------------------------------------------
def volcano():
    rng = random.Random(14)
    stone, dark, top = '#857872', '#655a55', '#968a83'
    parts = [P('box', stone, (0, 2.2, 0), size=[1.6, 4.4, 12]), P('box', dark, (0, 0.4, 0), size=[2.0, 0.8, 12.2])]
    for i in range(6):
        parts.append(P('box', top, (0, 4.8, -5.0 + i * 2.0), size=[1.8, 0.8, 1.0]))
    parts += [P('box', '#b8342a', (-0.85, 3.0, -3.0), size=[0.06, 2.2, 1.0]), P('box', '#b8342a', (-0.85, 3.0, 3.0), size=[0.06, 2.2, 1.0])]
    write('fort_wall', 'Fort Wall', parts)

    parts = [P('cylinder', stone, (0, 5.0, 0), radius=2.4, radiusTop=2.1, height=10, segments=8),
             P('cylinder', dark, (0, 0.5, 0), radius=2.8, height=1.0, segments=8),
             P('cylinder', top, (0, 10.4, 0), radius=2.7, height=0.8, segments=8),
             P('cone', '#b8342a', (0, 12.6, 0), radius=3.0, height=3.6, segments=8),
             P('box', '#2a2220', (0, 6.5, -2.2), size=[0.6, 1.2, 0.3]),
             P('cylinder', '#5a4028', (0, 15.2, 0), radius=0.06, height=1.8, segments=5),
             P('box', '#f2c744', (0.5, 15.7, 0), size=[0.9, 0.55, 0.05])]
    write('fort_tower', 'Fort Tower', parts)

    parts = rock(0, 0, 2.4, '#3a302d', rng) + rock(2.4, 1.0, 1.6, '#2e2624', rng) + rock(-2.0, 1.4, 1.3, '#463a36', rng)
    parts += [P('cylinder', '#ff7a2a', (0.6, 0.03, -2.2), radius=1.5, height=0.06, scale=(1.4, 1, 0.9), segments=9),
              P('cylinder', '#ffc04a', (0.6, 0.07, -2.2), radius=0.8, height=0.06, scale=(1.4, 1, 0.9), segments=9)]
    write('lava_rocks', 'Lava Rocks', parts)

    parts = [P('cylinder', '#3d302c', (0, 13, 0), radius=34, radiusTop=7, height=26, segments=9),
             P('cylinder', '#ff6a24', (0, 26.05, 0), radius=6.4, height=0.3, segments=9),
             P('cylinder', '#2e2422', (24, 7, 10), radius=18, radiusTop=5, height=14, segments=7)]
    for i in range(4):
        a = math.radians(30 + i * 40)
        parts.append(P('box', '#ff7a2a', (math.sin(a) * 14, 16, -math.cos(a) * 14), (0, -math.degrees(a), -52 if i % 2 else -48),
                       size=[0.9, 19, 0.8], scale=(1, 1, 1)))
    write('volcano_peak', 'Volcano', parts)

    parts = tent(0, 0, 15, '#8e2c26', '#2e2624', w=3.4, h=2.8, d=3.8) + tent(4.4, -2.4, -25, '#6e5e56', '#8e2c26', w=2.8, h=2.3, d=3.2)
    parts += flag(-2.4, 2.0, 5.0, '#b8342a')
    parts += [P('cylinder', '#b0402e', (-2.4, 0.6, -2.2), radius=0.5, height=1.2, segments=9), P('cylinder', '#f2c744', (-2.4, 0.6, -2.2), radius=0.52, height=0.22, segments=9)]
    write('war_camp', 'War Camp', parts)

# ---- misty swamp -------------------------------------------------------------
def swamp_tree(x, z, h, rng):
    lean = rng.uniform(-12, 12)
    out = [P('cylinder', '#4f3b2a', (x, h * 0.3, z), (lean, 0, rng.uniform(-8, 8)), radius=0.45, radiusTop=0.25, height=h * 0.65, segments=6)]
    out.append(P('cylinder', '#4f3b2a', (x + 0.9, h * 0.55, z), (0, 0, -50), radius=0.18, radiusTop=0.1, height=h * 0.35, segments=5))
    for (dx, dz, r, c) in [(0, 0, 2.3, '#566f34'), (1.6, 0.6, 1.6, '#4a6330'), (-1.4, -0.5, 1.5, '#637c3c')]:
        out.append(P('sphere', c, (x + dx, h * 0.72, z + dz), radius=r, scale=(1, 0.6, 1), segments=7))
    for (dx, dz) in [(1.2, 1.2), (-1.3, 0.8), (0.4, -1.6)]:
        out.append(P('cone', '#7a8a4a', (x + dx, h * 0.72 - 1.2, z + dz), (180, 0, 0), radius=0.22, height=1.6, segments=4))
    return out

def swamp():
    rng = random.Random(15)
    parts = swamp_tree(0, 0, 7.5, rng) + swamp_tree(4.0, 2.8, 6.0, rng) + swamp_tree(-3.6, 2.2, 5.4, rng)
    parts += [P('cylinder', '#3f5a55', (0.8, 0.03, -2.8), radius=2.2, height=0.06, scale=(1.5, 1, 0.9), segments=10)]
    write('swamp_trees', 'Swamp Trees', parts)

    parts = []
    for i in range(14):
        x, z = rng.uniform(-2.6, 2.6), rng.uniform(-1.8, 1.8)
        h = rng.uniform(1.4, 2.6)
        parts.append(P('cone', rng.choice(['#7f9a4a', '#93a456', '#6f8a40']), (x, h / 2, z), (rng.uniform(-10, 10), 0, rng.uniform(-10, 10)), radius=0.12, height=h, segments=4))
        if i % 3 == 0:
            parts.append(P('capsule', '#6a4a2e', (x, h * 0.8, z), radius=0.1, height=0.45, segments=5))
    parts += [P('cylinder', '#3f5a55', (0, 0.03, 0), radius=2.8, height=0.06, scale=(1.2, 1, 0.9), segments=10)]
    write('reeds', 'Reeds', parts)

    parts = [P('box', '#7a5a3a', (0, 2.6, 0), size=[3.6, 2.2, 3.0]), P('extrude', '#a89058', (0, 3.7, 0), points=[[-2.3, 0, 0], [0, 1.8, 0], [2.3, 0, 0]], size=[1, 1, 3.6]),
             P('box', '#5a4028', (0, 1.45, 0), size=[4.4, 0.14, 3.8]), P('box', '#2a2018', (0, 2.3, -1.52), size=[0.9, 1.4, 0.06]),
             P('box', '#ffd27a', (1.2, 2.8, -1.52), size=[0.6, 0.5, 0.06])]
    for (x, z) in [(-1.9, -1.6), (1.9, -1.6), (-1.9, 1.6), (1.9, 1.6)]:
        parts.append(P('cylinder', '#4a3424', (x, 0.7, z), radius=0.14, height=1.6, segments=5))
    parts += [P('box', '#6e5236', (0, 0.6, -3.0), (-25, 0, 0), size=[1.0, 0.1, 2.4])]
    write('swamp_hut', 'Hut', parts)

    parts = rock(0, 0, 2.2, '#6f7a66', rng) + rock(2.2, 1.0, 1.4, '#5f6a58', rng)
    for (x, z, s, c) in [(-1.6, -1.4, 1.0, '#c8443a'), (-2.2, -0.6, 0.7, '#e0a040'), (1.2, -1.8, 0.8, '#c8443a')]:
        parts += [P('cylinder', '#efe6d2', (x, s * 0.4, z), radius=0.12 * s, height=s * 0.8, segments=6),
                  P('sphere', c, (x, s * 0.8, z), radius=0.45 * s, scale=(1, 0.55, 1), segments=8)]
    write('swamp_rocks', 'Mossy Rocks', parts)

    parts = []
    for (x, z, h) in [(0, 0, 16), (10, 6, 13), (-9, 5, 12), (18, -2, 11), (-17, -1, 10)]:
        for q in swamp_tree(x, z, h, rng):
            q['scale'] = [1.8, 1.8, 1.8] if 'scale' not in q else [s * 1.8 for s in q['scale']]
            q['position'] = [x + (q['position'][0] - x) * 1.8, q['position'][1] * 1.8, z + (q['position'][2] - z) * 1.8]
            parts.append(q)
    write('swamp_grove', 'Dark Grove', parts)

# ---- grounds -----------------------------------------------------------------
def ground(name, base, mid, inner, patches, seed):
    # A wide plane in the rim colour reaching past the far clip, a broad
    # band and an inner field along the route, and blotches for variation.
    rng = random.Random(seed)
    parts = [P('plane', base, (0, 0, 0), size=[1000, 1, 1000]),
             P('cylinder', mid, (0, 0.02, 0), radius=1, height=0.04, scale=(62, 1, 170), segments=28),
             P('cylinder', inner, (0, 0.05, 0), radius=1, height=0.04, scale=(30, 1, 125), segments=28)]
    for i in range(16):
        side = -1 if i % 2 else 1
        x = side * rng.uniform(9, 44)
        z = rng.uniform(-110, 110)
        r = rng.uniform(3, 9)
        parts.append(P('cylinder', patches[i % len(patches)], (x, 0.09, z), (0, rng.uniform(0, 180), 0), radius=1, height=0.04,
                       scale=(r * rng.uniform(1.0, 1.8), 1, r), segments=9))
    write('ground_' + name, 'Ground', parts)

meadow(); desert(); snow(); volcano(); swamp()
ground('meadow', '#4f8c36', '#5f9e3f', '#6cae48', ['#76b54f', '#5a9a3c', '#7dbb56'], 1)
ground('desert', '#b27a40', '#c48c4c', '#d09a56', ['#d8a660', '#b98244', '#cc9652'], 2)
ground('snow', '#8e9db0', '#9dabba', '#a9b4c1', ['#b4bfcc', '#96a5b8', '#bcc7d3'], 3)
ground('volcano', '#3b2e2b', '#4a3a36', '#5a4842', ['#6b5a52', '#e0582a', '#453531'], 4)
ground('swamp', '#3f5836', '#4a6540', '#58744a', ['#3d5750', '#66824c', '#4a6a5a'], 5)
