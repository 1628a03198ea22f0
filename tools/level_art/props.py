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

def write(name, title, parts, flat=True, extra=()):
    os.makedirs(OUT, exist_ok=True)
    doc = {"objects": [{"name": title, "behaviours": [{"type": "MeshRenderer", "fields": {
        "parts": parts, "materials": ["shader:Lit"], "flat": flat}}] + list(extra)}]}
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
    # A slab under the whole plane: thrown bodies and dropped gear land on it.
    write('ground_' + name, 'Ground', parts, extra=[{"type": "BoxCollider", "fields": {"size": [1000, 1, 1000], "center": [0, -0.5, 0]}}])

meadow(); desert(); snow(); volcano(); swamp()
ground('meadow', '#4f8c36', '#5f9e3f', '#6cae48', ['#76b54f', '#5a9a3c', '#7dbb56'], 1)
ground('desert', '#b27a40', '#c48c4c', '#d09a56', ['#d8a660', '#b98244', '#cc9652'], 2)
ground('snow', '#8e9db0', '#9dabba', '#a9b4c1', ['#b4bfcc', '#96a5b8', '#bcc7d3'], 3)
ground('volcano', '#3b2e2b', '#4a3a36', '#5a4842', ['#6b5a52', '#e0582a', '#453531'], 4)
ground('swamp', '#3f5836', '#4a6540', '#58744a', ['#3d5750', '#66824c', '#4a6a5a'], 5)

# ---- props that react ----------------------------------------------------------
# Crates, barrels, cages and the chest: templates in assets/templates/ with
# every reference their behaviours read, and the clips they play.
import sys
sys.path.insert(0, os.path.join(ROOT, 'tools', 'selection'))
from selection_art import PALETTES  # the hatchlings' colours, for the captives

TPL = os.path.join(ROOT, 'assets/templates')
ANIM = os.path.join(ROOT, 'assets/anim/props')
AIM_THROUGH = 8  # what the dragon's aim passes through (blast volumes)

def dump(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        json.dump(doc, f, indent=1)
        f.write('\n')

def mesh(parts, materials=('shader:Lit Outline',), flat=True):
    return {"type": "MeshRenderer", "fields": {"parts": parts, "materials": list(materials), "flat": flat}}

def obj(name, pos=(0, 0, 0), behaviours=(), children=(), active=True, rot=None, **kw):
    o = {"name": name}
    if not active: o["active"] = False
    o.update(kw)
    t = {"position": rnd(list(pos))}
    if rot: t["rotation"] = rnd(list(rot))
    o["transform"] = t
    if behaviours: o["behaviours"] = list(behaviours)
    if children: o["children"] = list(children)
    return o

def body(mass, gravity=True):
    f = {"mass": mass, "isKinematic": True}
    if not gravity: f["useGravity"] = False
    return {"type": "Rigidbody", "fields": f}

def box_collider(size, center=(0, 0, 0), enabled=True, trigger=False):
    c = {"type": "BoxCollider", "fields": {"size": rnd(list(size)), "center": rnd(list(center))}}
    if trigger: c["fields"]["isTrigger"] = True
    if not enabled: c["enabled"] = False
    return c

def particles(**f):
    return {"type": "ParticleSystem", "fields": f}

def rgba(hexcol, a=1.0):
    h = hexcol.lstrip('#')
    return [round(int(h[i:i + 2], 16) / 255, 3) for i in (0, 2, 4)] + [a]

def flames(radius, rate, size, life=(0.5, 0.8), rise=-0.6, loop=True, burst=0):
    f = dict(playOnAwake=True, looping=loop, duration=1.0, space="local", shape="sphere", radius=radius,
             startSpeed=[0.3, 0.9], startLifetime=list(life), startSize=list(size), gravityModifier=rise, drag=0.5,
             startColor=[1, 0.9, 0.45, 1], startColor2=[1, 0.6, 0.15, 1], rateOverTime=rate, maxParticles=200,
             sizeOverLifetime=[{"time": 0, "value": 0.7}, {"time": 0.4, "value": 1.1}, {"time": 1, "value": 0.2}],
             colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 1]}, {"time": 0.5, "color": [1, 0.5, 0.12, 0.9]},
                                {"time": 1, "color": [0.5, 0.08, 0.02, 0]}],
             material="shader:Particles Additive")
    if burst: f["bursts"] = [{"time": 0, "count": burst}]
    return particles(**f)

def smoke(radius, rate, size, life=(1.0, 1.6), burst=0, loop=True, speed=(0.4, 0.9)):
    f = dict(playOnAwake=True, looping=loop, duration=1.0, space="local", shape="sphere", radius=radius,
             startSpeed=list(speed), startLifetime=list(life), startSize=list(size), gravityModifier=-0.25, drag=0.8,
             startColor=[0.32, 0.3, 0.3, 1], startColor2=[0.45, 0.43, 0.42, 1], rateOverTime=rate, maxParticles=120,
             sizeOverLifetime=[{"time": 0, "value": 0.6}, {"time": 1, "value": 2.2}],
             colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 0]}, {"time": 0.15, "color": [1, 1, 1, 0.6]},
                                {"time": 1, "color": [1, 1, 1, 0]}],
             material="shader:Particles")
    if burst: f["bursts"] = [{"time": 0, "count": burst}]
    return particles(**f)

# -- crate: six plank panels, each a piece that flies when the crate breaks --
CRATE = 1.3
PLANKS = ('#b07a42', '#c08a4e', '#a26e3a')
BATTEN, GAP = '#7a4c26', '#5e3a1e'

def face(u, v, n, sign, U, V, t, planks, batten, gap, cracks=None):
    # A panel in its own frame: boards along u, battens and a brace on the outside.
    def bx(cu, cv, cn, su, sv, sn, color, turn=0.0):
        pos, size, rot = [0.0] * 3, [0.0] * 3, [0.0] * 3
        pos[u], pos[v], pos[n] = cu, cv, cn * sign
        size[u], size[v], size[n] = su, sv, sn
        rot[n] = turn
        return P('box', color, pos, rot if turn else None, size=size)
    out = [bx(0, 0, -t * 0.25, U - 0.02, V - 0.02, t * 0.5, gap)]
    for k in range(3):
        out.append(bx(0, -V / 2 + (k + 0.5) * V / 3, 0, U, V / 3 - 0.035, t, planks[k % len(planks)]))
    e, o = 0.15, t / 2 + 0.025
    out += [bx(0, V / 2 - e / 2, o, U, e, 0.05, batten), bx(0, -V / 2 + e / 2, o, U, e, 0.05, batten),
            bx(U / 2 - e / 2, 0, o, e, V - 2 * e, 0.05, batten), bx(-U / 2 + e / 2, 0, o, e, V - 2 * e, 0.05, batten)]
    diag = math.hypot(U - 2 * e, V - 2 * e)
    turn = math.degrees(math.atan2(V - 2 * e, U - 2 * e)) * (1 if sign > 0 else -1)
    out.append(bx(0, 0, o, diag, e * 0.85, 0.05, batten, turn))
    if cracks:
        out += [bx(U * 0.18, V * 0.1, o + 0.03, 0.04, V * 0.45, 0.02, cracks, 25),
                bx(-U * 0.22, -V * 0.2, o + 0.03, 0.04, V * 0.3, 0.02, cracks, -35)]
    return out

def crate_faces(S, t=0.1):
    # name, (u, v, n), sign, panel size (u, v), centre
    h = S / 2
    return [('Front', (0, 1, 2), 1, (S, S), (0, h, h - t / 2)), ('Back', (0, 1, 2), -1, (S, S), (0, h, -h + t / 2)),
            ('Right', (2, 1, 0), 1, (S - 2 * t, S), (h - t / 2, h, 0)), ('Left', (2, 1, 0), -1, (S - 2 * t, S), (-h + t / 2, h, 0)),
            ('Top', (0, 2, 1), 1, (S - 2 * t, S - 2 * t), (0, S - t / 2, 0)), ('Bottom', (0, 2, 1), -1, (S - 2 * t, S - 2 * t), (0, t / 2, 0))]

def whole_crate(S, planks, batten, gap, grow=1.0, cracks=None, slot=0):
    # The crate as one mesh about its base (the ice and stone versions).
    parts = []
    for name, (u, v, n), sign, (U, V), c in crate_faces(S * grow):
        for q in face(u, v, n, sign, U, V, 0.1 * grow, planks, batten, gap, cracks if name not in ('Bottom',) else None):
            q['position'] = rnd([q['position'][i] + c[i] for i in range(3)])
            if slot: q['slot'] = slot
            parts.append(q)
    return parts

def crate():
    S, t = CRATE, 0.1
    pieces = []
    for name, (u, v, n), sign, (U, V), c in crate_faces(S, t):
        size = [0.0] * 3
        size[u], size[v], size[n] = U, V, t
        pieces.append(obj('Piece ' + name, c, [mesh(face(u, v, n, sign, U, V, t, PLANKS, BATTEN, GAP)), body(1),
                                              box_collider(size, enabled=False)]))
    frost = whole_crate(S, ('#d6eef8', '#c4e4f4', '#e2f4fb'), '#9cc8e0', '#86b4cf', 1.01)
    shell = [dict(P('box', '#bfe6ff', (0, S / 2, 0), size=[S * 1.14] * 3), slot=1)]
    for k in range(7):
        a = math.radians(k * 51)
        shell.append(dict(P('cone', '#dff4ff', (math.sin(a) * S * 0.5, S * (0.25 + 0.1 * (k % 3)), math.cos(a) * S * 0.5),
                            (math.cos(a) * 55, 0, -math.sin(a) * 55), radius=0.16, height=0.65, segments=5), slot=1))
    ice = obj('Ice', active=False, behaviours=[mesh(frost + shell, ('shader:Lit Outline', 'shader:Ice'))])
    stone = obj('Stone', active=False, behaviours=[mesh(whole_crate(S, ('#8e8c86', '#9a9892', '#84827c'), '#6c6a66', '#55534f', 1.02, '#3e3d3b'))])
    burn = obj('Burn', (0, S * 0.55, 0), active=False, children=[
        obj('Flames', behaviours=[flames(S * 0.45, 70, (0.45, 0.85))]),
        obj('Smoke', (0, S * 0.5, 0), behaviours=[smoke(S * 0.3, 12, (0.5, 0.8))])])
    paths = ['Crate/Piece ' + f[0] for f in crate_faces(S)]
    root = {"name": "Crate", "tag": "Crate", "transform": {"position": [0, 0, 0]},
            "behaviours": [box_collider([S * 0.8] * 3, (0, S / 2, 0)),
                           {"type": "Crate", "fields": {"crateRbs": paths, "crateColliders": paths, "meshes": paths,
                                                        "mainCollider": "Crate", "burnFx": "Crate/Burn",
                                                        "icePieces": ["Crate/Ice"], "stonePieces": ["Crate/Stone"]}}],
            "children": pieces + [ice, stone, burn]}
    dump(os.path.join(TPL, 'crate.json'), {"objects": [root]})

# -- barrel: red, a yellow band with "TNT" round it, a fuse; ice shards and a stone twin --
BARREL_R, BARREL_H, BLAST = 0.6, 1.5, 5.0

def letters(text, r, y, facing, ink, h=0.3, w=0.2, s=0.06, gap=0.27):
    # Strokes for each letter as seen from outside, each laid on the curve.
    strokes = []
    for i, ch in enumerate(text):
        cx = (i - (len(text) - 1) / 2) * gap
        if ch == 'T':
            strokes += [((cx - w / 2, h / 2 - s / 2), (cx + w / 2, h / 2 - s / 2)), ((cx, h / 2 - s), (cx, -h / 2))]
        elif ch == 'N':
            l, rr = cx - w / 2 + s / 2, cx + w / 2 - s / 2
            strokes += [((l, -h / 2), (l, h / 2)), ((rr, -h / 2), (rr, h / 2)), ((l, h / 2 - s / 2), (rr, -h / 2 + s / 2))]
    out = []
    for (a, b) in strokes:
        # Seen from outside, the viewer's right is the barrel's -u.
        ua, ub = -a[0], -b[0]
        mu, mv = (ua + ub) / 2, (a[1] + b[1]) / 2
        length = math.hypot(ub - ua, b[1] - a[1]) + s
        turn = math.degrees(math.atan2(b[1] - a[1], ub - ua))
        yaw = facing + math.degrees(mu / r)
        ya = math.radians(yaw)
        out.append(P('box', ink, (math.sin(ya) * r, y + mv, math.cos(ya) * r), (0, yaw, turn), size=[length, s, 0.04]))
    return out

def barrel_shape(R, H, red, band, hoop, lid, ink, grow=1.0):
    R, H = R * grow, H * grow
    prof = [[0, 0], [R * 0.86, 0], [R * 0.97, H * 0.2], [R, H * 0.5], [R * 0.97, H * 0.8], [R * 0.86, H], [0, H]]
    parts = [P('lathe', red, points=[[x, y, 0] for x, y in prof], segments=18),
             P('cylinder', band, (0, H * 0.5, 0), radius=R * 1.02, height=H * 0.32, segments=18)]
    for y, rr in [(H * 0.08, 0.9), (H * 0.92, 0.9)]:
        parts.append(P('cylinder', hoop, (0, y, 0), radius=R * rr, height=0.07 * grow, segments=18))
    parts.append(P('cylinder', lid, (0, H, 0), radius=R * 0.78, height=0.04, segments=18))
    if ink:
        parts += letters('TNT', R * 1.02 + 0.02, H * 0.5, 180, ink) + letters('TNT', R * 1.02 + 0.02, H * 0.5, 0, ink)
    return parts

def barrel():
    R, H = BARREL_R, BARREL_H
    parts = barrel_shape(R, H, '#d23228', '#ffd23c', '#7a1c16', '#a3231d', '#3a1410')
    parts += [P('cylinder', '#3a2a20', (0.2, H + 0.12, 0.1), (0, 0, -20), radius=0.04, height=0.26, segments=6),
              P('sphere', '#ffcc55', (0.245, H + 0.25, 0.1), radius=0.05, segments=6)]
    shards = []
    for k in range(6):
        a = math.radians(k * 60 + 15)
        y = H * (0.3 + 0.25 * (k % 3))
        shards.append(obj('Ice %d' % (k + 1), (math.sin(a) * R * 0.95, y, math.cos(a) * R * 0.95), active=False,
                          rot=(math.cos(a) * 60, 0, -math.sin(a) * 60),
                          behaviours=[mesh([P('cone', '#d8f2ff', radius=0.2, height=0.8, segments=5),
                                            P('cone', '#b4e2fa', (0.12, -0.1, 0), (0, 0, -25), radius=0.12, height=0.5, segments=5)],
                                           ('shader:Ice',)),
                                      body(0.5), box_collider([0.3, 0.6, 0.3], enabled=False), {"type": "Ice"}]))
    # The shell the barrel freezes in, seen through while it grows; it drops with the shards.
    shards.append(obj('Ice Shell', active=False, behaviours=[
        mesh([P('cylinder', '#cdeeff', (0, H * 0.5, 0), radius=R * 1.15, radiusTop=R * 1.05, height=H * 1.08, segments=9)], ('shader:Ice',)),
        body(1.5), box_collider([R * 2.2, H, R * 2.2], (0, H * 0.5, 0), enabled=False), {"type": "Ice"}]))
    stone = obj('Stone', active=False, behaviours=[mesh(barrel_shape(R, H, '#8f8d88', '#a6a49e', '#5e5c58', '#7a7874', '#4a4946', 1.03)
                                                        + [P('box', '#3e3d3b', (0, H * 0.7, -R * 1.04), (0, 0, 30), size=[0.04, 0.45, 0.02]),
                                                           P('box', '#3e3d3b', (R * 1.04, H * 0.3, 0), (0, 90, -25), size=[0.04, 0.4, 0.02])])])
    fire = obj('Fire', (0, H * 0.6, 0), active=False, behaviours=[flames(R, 160, (0.5, 0.9), (0.25, 0.45), -1.0)])
    blast = obj('Blast', (0, H / 2, 0), layer=AIM_THROUGH,
                behaviours=[{"type": "SphereCollider", "enabled": False, "fields": {"radius": BLAST, "isTrigger": True}}])
    charge = {"name": "TNT", "tag": "TNT", "transform": {"position": [0, 0, 0]},
              "behaviours": [mesh(parts), body(20), {"type": "CapsuleCollider", "fields": {"radius": R, "height": H, "center": [0, H / 2, 0]}},
                             {"type": "TNT", "fields": {"mainCollider": "Barrel/TNT", "sphereCollider": "Barrel/TNT/Blast",
                                                        "boomFx": "Barrel/Boom", "fireFx": ["Barrel/TNT/Fire"], "meshes": ["Barrel/TNT"],
                                                        "icePieces": ['Barrel/TNT/' + s['name'] for s in shards],
                                                        "stonePieces": ["Barrel/TNT/Stone"]}}],
              "children": [blast, fire, stone] + shards}
    # Fire first, the smoke rising out of it once the flash has gone.
    boom = obj('Boom', (0, H / 2, 0), active=False, children=[
        obj('Fireball', behaviours=[particles(playOnAwake=True, looping=False, duration=0.6, rateOverTime=0, bursts=[{"time": 0, "count": 36}],
                                              shape="sphere", radius=0.8, startSpeed=[4, 9], startLifetime=[0.5, 0.9], startSize=[1.2, 2.2],
                                              drag=3.0, gravityModifier=-0.4, startColor=[1, 0.62, 0.16, 0.8], startColor2=[1, 0.38, 0.06, 0.8],
                                              sizeOverLifetime=[{"time": 0, "value": 0.5}, {"time": 0.3, "value": 1.3}, {"time": 1, "value": 1.6}],
                                              colorOverLifetime=[{"time": 0, "color": [1, 1, 0.8, 1]}, {"time": 0.4, "color": [1, 0.5, 0.15, 0.8]},
                                                                 {"time": 1, "color": [0.4, 0.06, 0.02, 0]}],
                                              maxParticles=60, material="shader:Particles Additive")]),
        obj('Sparks', behaviours=[particles(playOnAwake=True, looping=False, duration=0.6, rateOverTime=0, bursts=[{"time": 0, "count": 60}],
                                            shape="sphere", radius=0.5, startSpeed=[9, 16], startLifetime=[0.5, 1.0], startSize=[0.12, 0.25],
                                            gravityModifier=1.0, drag=0.5, startColor=[1, 0.85, 0.4, 1], startColor2=[1, 0.6, 0.2, 1],
                                            colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 1]}, {"time": 1, "color": [1, 0.4, 0.1, 0]}],
                                            maxParticles=80, material="shader:Particles Additive")]),
        obj('Smoke', (0, 0.8, 0), behaviours=[particles(playOnAwake=True, looping=False, duration=1.0, rateOverTime=0, bursts=[{"time": 0, "count": 14}],
                                                        shape="sphere", radius=1.0, startSpeed=[1.0, 2.5], startLifetime=[2.0, 2.8], startSize=[1.6, 2.6],
                                                        drag=1.2, gravityModifier=-0.3, startColor=[0.42, 0.4, 0.4, 1], startColor2=[0.55, 0.53, 0.52, 1],
                                                        sizeOverLifetime=[{"time": 0, "value": 0.5}, {"time": 1, "value": 2.0}],
                                                        colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 0]}, {"time": 0.2, "color": [1, 1, 1, 0]},
                                                                           {"time": 0.4, "color": [1, 1, 1, 0.55]}, {"time": 1, "color": [1, 1, 1, 0]}],
                                                        maxParticles=20, material="shader:Particles")])])
    root = {"name": "Barrel", "transform": {"position": [0, 0, 0]}, "children": [charge, boom]}
    dump(os.path.join(TPL, 'barrel.json'), {"objects": [root]})

# -- cage: iron bars round a captive hatchling, bubbles over its head --------
CAGE_W, CAGE_H = 1.9, 2.1
IRON, IRON_DARK = '#5d636d', '#3a3e46'

def hatchling_parts(body_c, mark, belly):
    # The selection's hatchling, wings apart so they can flap.
    return [P('capsule', body_c, rot=(90, 0, 0), radius=0.28, height=0.9, segments=10),
            P('sphere', belly, (0, -0.08, -0.12), scale=(1, 0.9, 1.3), radius=0.22, segments=10),
            P('box', body_c, (0, 0.42, -0.42), (10, 0, 0), size=[0.34, 0.26, 0.42]),
            P('box', belly, (0, 0.27, -0.46), size=[0.3, 0.08, 0.36]),
            P('cone', mark, (-0.11, 0.62, -0.32), (-20, 0, 0), radius=0.05, height=0.22, segments=6),
            P('cone', mark, (0.11, 0.62, -0.32), (-20, 0, 0), radius=0.05, height=0.22, segments=6),
            P('sphere', '#ffffff', (-0.12, 0.47, -0.62), radius=0.06, segments=8),
            P('sphere', '#ffffff', (0.12, 0.47, -0.62), radius=0.06, segments=8),
            P('sphere', '#111111', (-0.12, 0.46, -0.67), radius=0.03, segments=6),
            P('sphere', '#111111', (0.12, 0.46, -0.67), radius=0.03, segments=6),
            P('cone', body_c, (0, -0.05, 0.62), (90, 0, 0), radius=0.12, height=0.5, segments=8)]

def bubbles(name, colors, rate, speed, life, size, rise):
    return obj(name, (0, 1.45, -0.2), behaviours=[particles(
        playOnAwake=False, looping=True, duration=1.0, shape="sphere", radius=0.2, space="world",
        startSpeed=list(speed), startLifetime=list(life), startSize=list(size), gravityModifier=rise, drag=1.0,
        startColor=rgba(colors[0], 0.9), startColor2=rgba(colors[1], 0.9), rateOverTime=rate, maxParticles=60,
        sizeOverLifetime=[{"time": 0, "value": 0.4}, {"time": 0.3, "value": 1.0}, {"time": 1, "value": 1.2}],
        colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 0.9]}, {"time": 0.8, "color": [1, 1, 1, 0.7]}, {"time": 1, "color": [1, 1, 1, 0]}],
        material="shader:Particles")])

def cage(palette):
    name, body_c, mark, belly = palette
    W, H = CAGE_W, CAGE_H
    h = W / 2
    bars, k = [], 0
    for i in range(4):
        for j in range(3):
            f = -h + j * W / 3
            x, z = [(f, -h), (h, f), (-f, h), (-h, -f)][i]
            k += 1
            bars.append(obj('Bar %d' % k, (x, 0.15 + (H - 0.15) / 2, z), [
                mesh([P('cylinder', IRON, radius=0.05, height=H - 0.15, segments=6),
                      P('sphere', IRON_DARK, (0, (H - 0.15) / 2, 0), radius=0.08, segments=6)]),
                body(1, gravity=False), box_collider([0.12, H - 0.15, 0.12], enabled=False)]))
    roof = obj('Roof', (0, H, 0), [
        mesh([P('box', IRON_DARK, size=[W + 0.12, 0.12, W + 0.12]), P('box', IRON, (0, 0.1, 0), size=[W * 0.7, 0.1, W * 0.7]),
              P('cylinder', IRON_DARK, (0, 0.38, 0), (90, 0, 0), radius=0.2, height=0.06, segments=10)]),
        body(3, gravity=False), box_collider([W + 0.12, 0.2, W + 0.12], enabled=False)])
    wing = lambda side: obj('Wing ' + side, ((-0.14 if side == 'L' else 0.14), 0.2, 0.05),
                            behaviours=[mesh([P('box', mark, ((-0.24 if side == 'L' else 0.24), 0, 0), size=[0.5, 0.03, 0.32])])])
    captive = obj('Captive', (0, 0.55, 0), [{"type": "Animator", "fields": {"controller": "anim/props/captive.controller.json"}}],
                  [obj('Body', behaviours=[mesh(hatchling_parts(body_c, mark, belly), flat=False)], children=[wing('L'), wing('R')])])
    bar_paths = ['Cage/' + b['name'] for b in bars] + ['Cage/Roof']
    base = [P('box', IRON_DARK, (0, 0.07, 0), size=[W + 0.2, 0.14, W + 0.2]), P('box', '#8a7a5a', (0, 0.15, 0), size=[W - 0.1, 0.03, W - 0.1])]
    for hay in range(6):
        a = math.radians(hay * 60)
        base.append(P('sphere', '#d8b85a', (math.sin(a) * 0.5, 0.16, math.cos(a) * 0.5), scale=(1.4, 0.3, 1), radius=0.25, segments=6))
    root = {"name": "Cage", "tag": "Cage", "transform": {"position": [0, 0, 0]},
            "behaviours": [mesh(base), box_collider([W, H, W], (0, H / 2, 0)),
                           {"type": "Cage", "fields": {"animator": "Cage/Captive", "center": "Cage/Center", "rigidbodies": bar_paths,
                                                       "colliders": bar_paths, "mainCollider": "Cage", "sadBubble": "Cage/Sad Bubbles",
                                                       "happyBubble": "Cage/Happy Bubbles"}}],
            "children": [obj('Center', (0, H / 2, 0)), captive] + bars + [roof,
                         bubbles('Sad Bubbles', ('#7f9cc4', '#a9bcd6'), 4, (0.2, 0.4), (1.6, 2.2), (0.26, 0.4), -0.06),
                         bubbles('Happy Bubbles', ('#ff8fc8', '#ffe066'), 40, (1.5, 3.0), (0.8, 1.3), (0.2, 0.34), -0.35)]}
    dump(os.path.join(TPL, 'cage_%s.json' % name), {"objects": [root]})

def rot_track(path, keys, interp='smooth'):
    return {"path": path, "type": "rotation", "interpolation": interp, "keys": [[t, list(v)] for t, v in keys]}

def captive_controller():
    sad = {"length": 2.4, "loop": True, "tracks": [
        rot_track('Body', [(0, (8, 0, -4)), (1.2, (10, 0, 4)), (2.4, (8, 0, -4))]),
        rot_track('Body/Wing L', [(0, (0, 0, -35))]), rot_track('Body/Wing R', [(0, (0, 0, 35))])]}
    free = {"length": 0.36, "loop": True, "tracks": [
        rot_track('Body', [(0, (-12, 0, 0)), (0.18, (-8, 0, 0)), (0.36, (-12, 0, 0))]),
        {"path": "Body", "type": "position", "interpolation": "smooth", "keys": [[0, [0, 0.2, 0]], [0.18, [0, 0.35, 0]], [0.36, [0, 0.2, 0]]]},
        rot_track('Body/Wing L', [(0, (0, 0, 40)), (0.18, (0, 0, -30)), (0.36, (0, 0, 40))]),
        rot_track('Body/Wing R', [(0, (0, 0, -40)), (0.18, (0, 0, 30)), (0.36, (0, 0, -40))])]}
    doc = {"parameters": [{"name": "Rescued", "type": "trigger"}], "defaultState": "Sad",
           "states": [{"name": "Sad", "clip": sad}, {"name": "Free", "clip": free}],
           "transitions": [{"from": "Sad", "to": "Free", "conditions": [{"param": "Rescued"}], "duration": 0.15}]}
    dump(os.path.join(ANIM, 'captive.controller.json'), doc)

# -- chest: gold with wooden bands, a lid on a hinge at the back, coins --------
GOLD, GOLD_LIGHT, BAND, LOCK = '#e0a72e', '#f2c744', '#8a5a1c', '#5b3a12'

def lid_arc(radius, depth, color, x=0.0):
    pts = [[round(radius * math.cos(math.radians(a)), 3), round(radius * math.sin(math.radians(a)), 3), 0] for a in range(0, 181, 15)]
    return P('extrude', color, (x, 0, 0.5), (0, 90, 0), points=pts, size=[1, 1, depth])

def coin(name, pos, yaw):
    return obj(name, pos, rot=(0, yaw, 0), behaviours=[
        mesh([P('cylinder', GOLD_LIGHT, rot=(90, 0, 0), radius=0.2, height=0.05, segments=14),
              P('cylinder', GOLD, rot=(90, 0, 0), radius=0.13, height=0.06, segments=14)]),
        {"type": "AutoRotate", "fields": {"rotation": [0, 120, 0], "space": 0}}])

def chest():
    parts = [P('box', GOLD, size=[1.6, 0.9, 1.0]), P('box', BAND, (0, 0.2, 0), size=[1.66, 0.14, 1.06]),
             P('box', BAND, (-0.55, 0, 0), size=[0.14, 0.92, 1.06]), P('box', BAND, (0.55, 0, 0), size=[0.14, 0.92, 1.06]),
             P('box', LOCK, (0, 0.3, 0.53), size=[0.25, 0.3, 0.1]), P('box', GOLD_LIGHT, (0, 0.28, 0.59), size=[0.08, 0.12, 0.03])]
    rng = random.Random(21)
    for i in range(16):  # the hoard under the lid, seen once it opens
        parts.append(P('cylinder', [GOLD_LIGHT, '#ffd95e', GOLD][i % 3], (rng.uniform(-0.6, 0.6), 0.47 + rng.uniform(0, 0.12), rng.uniform(-0.3, 0.3)),
                       (rng.uniform(-20, 20), 0, rng.uniform(-20, 20)), radius=0.13, height=0.04, segments=10))
    lid = obj('Lid', (0, 0.45, -0.5), behaviours=[mesh([lid_arc(0.5, 1.6, GOLD_LIGHT), lid_arc(0.52, 0.14, BAND, -0.55), lid_arc(0.52, 0.14, BAND, 0.55),
                                                        P('box', LOCK, (0, 0.05, 1.02), size=[0.2, 0.16, 0.06])])])
    glow = obj('Glow', (0, 0.2, 0), active=False, children=[
        obj('Sparkles', behaviours=[particles(playOnAwake=True, looping=True, duration=1.0, shape="sphere", radius=0.5, rateOverTime=30,
                                              startSpeed=[0.5, 1.4], startLifetime=[0.8, 1.4], startSize=[0.12, 0.26], gravityModifier=-0.35,
                                              startColor=[1, 0.95, 0.6, 1], startColor2=[1, 0.8, 0.3, 1], maxParticles=60,
                                              colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 0]}, {"time": 0.2, "color": [1, 1, 1, 1]},
                                                                 {"time": 1, "color": [1, 1, 1, 0]}], material="shader:Particles Additive")]),
        obj('Shine', behaviours=[particles(playOnAwake=True, looping=True, duration=1.0, shape="point", rateOverTime=3, startSpeed=[0, 0],
                                           startLifetime=[1.2, 1.2], startSize=[2.6, 3.0], startColor=[1, 0.85, 0.4, 0.35],
                                           startColor2=[1, 0.9, 0.5, 0.3], maxParticles=8,
                                           colorOverLifetime=[{"time": 0, "color": [1, 1, 1, 0]}, {"time": 0.5, "color": [1, 1, 1, 1]},
                                                              {"time": 1, "color": [1, 1, 1, 0]}], material="shader:Particles Additive")]),
        coin('Coin 1', (-0.35, 0.9, 0), 0), coin('Coin 2', (0, 1.15, 0), 30), coin('Coin 3', (0.35, 0.9, 0), 60)])
    root = {"name": "Chest", "transform": {"position": [0, 0, 0]},
            "behaviours": [mesh(parts), {"type": "ClipPlayer", "fields": {"clip": "anim/props/chest_open.clip.json", "playAutomatically": False}},
                           {"type": "Chest", "fields": {"glow": "Chest/Glow", "_animation": "Chest"}}],
            "children": [lid, glow]}
    dump(os.path.join(TPL, 'chest.json'), {"objects": [root]})
    dump(os.path.join(ANIM, 'chest_open.clip.json'), {"length": 0.9, "tracks": [
        rot_track('Lid', [(0, (0, 0, 0)), (0.5, (-118, 0, 0)), (0.7, (-104, 0, 0)), (0.9, (-110, 0, 0))]),
        {"path": "Glow", "type": "position", "interpolation": "smooth", "keys": [[0, [0, 0.1, 0]], [0.9, [0, 0.75, 0]]]}]})

crate(); barrel(); chest(); captive_controller()
for p in PALETTES: cage(p)
