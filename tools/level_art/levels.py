# Rewrites the look of the game scene's levels: ground, path and props per
# theme, sky and fog colours. Routes and gameplay objects are left alone.
import json, math, os, random, copy, sys
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'selection'))
from selection_art import PALETTES  # one captive colour per level, in turn

SCENE = os.path.join(ROOT, 'assets/scenes/game.json')
THEMES = ['meadow', 'desert', 'snow', 'volcano', 'swamp']

# near row (small, x 11..15), mid row (big clusters, x 18..28), backdrop.
PROPS = {
    'meadow':  dict(near=['meadow_rocks', 'meadow_fence', 'meadow_rocks', 'meadow_camp'], mid=['meadow_trees', 'meadow_pines', 'meadow_trees'], far=['meadow_hill']),
    'desert':  dict(near=['desert_rocks', 'desert_cacti', 'desert_camp', 'desert_cacti'], mid=['canyon_wall', 'desert_rocks', 'canyon_wall'], far=['desert_mesa']),
    'snow':    dict(near=['snow_rocks', 'ice_spikes', 'snow_camp', 'snow_rocks'], mid=['snow_pines', 'snow_pines', 'snow_rocks'], far=['snow_mountain']),
    'volcano': dict(near=['lava_rocks', 'fort_wall', 'war_camp', 'fort_wall'], mid=['fort_tower', 'lava_rocks', 'fort_wall'], far=['volcano_peak']),
    'swamp':   dict(near=['reeds', 'swamp_rocks', 'reeds', 'swamp_hut'], mid=['swamp_trees', 'swamp_trees', 'reeds'], far=['swamp_grove']),
}
PATH = {  # path, its darker edge
    'meadow': ('#dcae6a', '#a77a48'), 'desert': ('#9a5a34', '#7a4426'), 'snow': ('#9a8572', '#76634f'),
    'volcano': ('#a8988a', '#6a5c54'), 'swamp': ('#b48c58', '#6e5236'),
}
SKY = {  # zenith, horizon per variant
    'meadow': [((0.22, 0.5, 0.92), (0.80, 0.90, 0.97)), ((0.25, 0.46, 0.88), (0.84, 0.90, 0.99)), ((0.20, 0.56, 0.96), (0.78, 0.92, 0.95))],
    'desert': [((0.26, 0.54, 0.90), (0.98, 0.87, 0.70)), ((0.32, 0.50, 0.86), (0.99, 0.84, 0.68)), ((0.28, 0.58, 0.92), (0.96, 0.89, 0.72))],
    'snow':   [((0.42, 0.60, 0.86), (0.86, 0.91, 0.97)), ((0.44, 0.54, 0.80), (0.89, 0.90, 0.98)), ((0.40, 0.66, 0.90), (0.84, 0.93, 0.96))],
    'volcano': [((0.30, 0.13, 0.20), (0.80, 0.42, 0.28)), ((0.26, 0.10, 0.22), (0.84, 0.38, 0.30)), ((0.32, 0.16, 0.16), (0.78, 0.46, 0.26))],
    'swamp':  [((0.36, 0.48, 0.46), (0.66, 0.75, 0.67)), ((0.34, 0.42, 0.46), (0.68, 0.73, 0.70)), ((0.36, 0.52, 0.44), (0.64, 0.77, 0.65))],
}
SUN = {'meadow': (1, 0.95, 0.75), 'desert': (1, 0.92, 0.68), 'snow': (1, 0.98, 0.92), 'volcano': (1, 0.62, 0.3), 'swamp': (0.95, 0.95, 0.8)}
SUNDIR = [(0.45, 0.5, 0.75), (0.15, 0.6, 0.75), (-0.15, 0.7, 0.75)]
SUNSIZE = [0.05, 0.04, 0.06]

def r3(v): return [round(x, 3) for x in v]

def write_sky(theme, variant):
    z, h = SKY[theme][variant]
    doc = {"shader": "Sky", "colors": {
        "_ZenithColor": list(z) + [1], "_HorizonColor": list(h) + [1],
        # Below the horizon only the fogged ground shows; the same colour keeps
        # any sliver past the ground's edge invisible.
        "_GroundColor": list(h) + [1],
        "_SunColor": list(SUN[theme]) + [1], "_SunDirection": list(SUNDIR[variant]) + [0]},
        "floats": {"_SunSize": SUNSIZE[variant]}}
    with open(os.path.join(ROOT, 'assets/materials/sky_%s_%d.json' % (theme, variant + 1)), 'w') as f:
        json.dump(doc, f, indent=2)
    return list(h) + [1]

def route_points(n):
    d = json.load(open(os.path.join(ROOT, 'assets/routes/level_%02d.json' % n)))
    pts = []
    for c in d['objects'][0]['children']:
        p = c.get('transform', {}).get('position')
        if p and c['name'].startswith('Waypoint'): pts.append((p[0], p[2]))
    return pts

def path_x(pts, z):
    if z <= pts[0][1]: return pts[0][0]
    for (ax, az), (bx, bz) in zip(pts, pts[1:]):
        if az <= z <= bz: return ax + (bx - ax) * (z - az) / (bz - az)
    return pts[-1][0]

def path_object(theme, pts):
    col, edge = PATH[theme]
    # Runs from behind the landing to past the chest.
    line = [(pts[0][0], -24.0)] + pts + [(pts[-1][0], pts[-1][1] + 22.0)]
    parts = []
    for (w, c, y, hgt) in [(7.2, edge, 0.11, 0.06), (5.0, col, 0.15, 0.06)]:
        for (ax, az), (bx, bz) in zip(line, line[1:]):
            L = math.hypot(bx - ax, bz - az)
            yaw = math.degrees(math.atan2(bx - ax, bz - az))
            parts.append({"shape": "box", "size": r3([w, hgt, L]), "position": r3([(ax + bx) / 2, y, (az + bz) / 2]),
                          "rotation": [0, round(yaw, 2), 0], "color": c})
        for (x, z) in line[1:-1]:
            parts.append({"shape": "cylinder", "radius": w / 2, "height": hgt, "segments": 12, "position": r3([x, y + 0.005, z]), "color": c})
    return {"name": "Path", "transform": {"position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]},
            "behaviours": [{"type": "MeshRenderer", "fields": {"parts": parts, "materials": ["shader:Lit"], "flat": True}}]}

def inst(tpl, name, pos, yaw, s=1.0):
    return {"template": "templates/props/%s.json" % tpl, "name": name,
            "transform": {"position": r3(pos), "rotation": [0, round(yaw, 1), 0], "scale": [s, s, s]}}

def props(theme, n, pts):
    rng = random.Random(1000 + n)
    kit = PROPS[theme]
    out, count = [], {}
    def add(tpl, pos, yaw, s=1.0):
        count[tpl] = count.get(tpl, 0) + 1
        out.append(inst(tpl, '%s %d' % (tpl.split('_')[-1].capitalize(), count[tpl]), pos, yaw, s))
    # Near row: both sides of the path, staggered so the sides alternate.
    for side in (-1, 1):
        z = -18.0 + (0 if side < 0 else 9.0)
        i = rng.randrange(4)
        while z < 165:
            tpl = kit['near'][i % len(kit['near'])]
            x = path_x(pts, z) + side * rng.uniform(11.5, 15.0)
            yaw = 90 + rng.uniform(-15, 15) if tpl in ('meadow_fence', 'fort_wall') else rng.uniform(0, 360)
            add(tpl, (x, 0, z), yaw, rng.uniform(0.9, 1.15))
            z += rng.uniform(17, 21)
            i += 1
    # Mid row: big clusters further out, walls and groves that frame the view.
    for side in (-1, 1):
        z = -40.0 + (0 if side < 0 else 14.0)
        i = rng.randrange(3)
        while z < 200:
            tpl = kit['mid'][i % len(kit['mid'])]
            x = path_x(pts, z) + side * rng.uniform(20, 28)
            yaw = rng.uniform(-10, 10) if tpl in ('canyon_wall', 'fort_wall') else rng.uniform(0, 360)
            add(tpl, (x, 0, z), yaw, rng.uniform(1.0, 1.3))
            z += rng.uniform(30, 36)
            i += 1
    # Backdrop: big silhouettes fading into the fog, one ahead past the end.
    far = kit['far'][0]
    add(far, (-rng.uniform(80, 95), 0, rng.uniform(40, 80)), rng.uniform(0, 360), rng.uniform(0.9, 1.1))
    add(far, (rng.uniform(80, 95), 0, rng.uniform(100, 140)), rng.uniform(0, 360), rng.uniform(0.9, 1.1))
    add(far, (rng.uniform(-20, 20), 0, rng.uniform(230, 250)), rng.uniform(0, 360), rng.uniform(1.2, 1.4))
    return out

# ---- props that react: crates, barrels among the soldiers, a cage -------------
BLAST_REACH = 4.0  # inside the barrel's blast (radius 5) with a margin
CLEAR = {'barrel': 1.6, 'crate': 1.8, 'cage': 2.4}  # from every soldier's walk in

def stops(n):
    # Each waypoint's position and its soldiers' offsets, from the route.
    d = json.load(open(os.path.join(ROOT, 'assets/routes/level_%02d.json' % n)))
    out = []
    for c in d['objects'][0]['children']:
        if not c['name'].startswith('Waypoint'): continue
        at = c['transform']['position']
        area = next(k for k in c['children'] if k['name'] == 'Walk Area')
        ground = at[1] + area['transform']['position'][1] + area['behaviours'][0]['fields']['size'][1] / 2
        men = [(k['transform']['position'][0], k['transform']['position'][2]) for k in c['children']
               if k.get('template', '').split('/')[-1] in ('archer.json', 'knight.json', 'big_knight.json', 'boss_knight.json')]
        out.append((at, ground, men))
    return out

def seg_dist(p, a, b):
    ax, az = a; bx, bz = b
    dx, dz = bx - ax, bz - az
    L = dx * dx + dz * dz
    t = 0 if L == 0 else max(0, min(1, ((p[0] - ax) * dx + (p[1] - az) * dz) / L))
    return math.hypot(p[0] - ax - t * dx, p[1] - az - t * dz)

def aim_from(men):
    # The dragon's head at the stop (its first-person anchor).
    return (0, 3.8)

def spots(at, men, others, kind, bearings, dists, all_stops):
    # Candidate spots (offsets from the stop) clear of every walk in, of the
    # props already placed, of the aim's line to each soldier and from it to
    # the spot, and nearer this stop than any other.
    out = []
    head = aim_from(men)
    for b in bearings:
        for d in dists:
            p = (d * math.sin(math.radians(b)), d * math.cos(math.radians(b)))
            if any(seg_dist(p, m, (0, 0)) < CLEAR[kind] for m in men): continue
            if any(seg_dist(m, head, p) < 1.2 or seg_dist(p, head, m) < 1.2 for m in men): continue
            if any(math.hypot(p[0] - q[0], p[1] - q[1]) < 3.2 for q in others): continue
            w = (at[0] + p[0], at[2] + p[1])
            if min(math.hypot(w[0] - s[0][0], w[1] - s[0][2]) for s in all_stops) < math.hypot(*p) - 1e-6: continue
            out.append((b, d, p))
    return out

def interactive(n, rng):
    all_stops = stops(n)
    out, count = [], {}
    def add(tpl, kind, at, ground, p, yaw):
        count[kind] = count.get(kind, 0) + 1
        out.append({"template": "templates/%s.json" % tpl, "name": "%s %d" % (kind, count[kind]),
                    "transform": {"position": [v + 0.0 for v in r3([at[0] + p[0], ground, at[2] + p[1]])], "rotation": [0, round(yaw, 1), 0]}})
    fan = [x * 2.5 for x in range(-20, 21)]
    cage_at = 0  # the first stop: the captive is met at once
    caged = False
    for i, (at, ground, men) in enumerate(all_stops):
        if not men: continue  # the chest's stop: nobody is fought there
        placed = []
        # A barrel among the soldiers: the spot whose blast reaches the most walks in.
        cands = spots(at, men, placed, 'barrel', fan, [x * 0.5 for x in range(16, 29)], all_stops)
        # The group walks in close together before the aim view: a blast
        # that reached every walk would end the fight with one shot, so it
        # reaches about half of them.
        half = max(1, len(men) // 2)
        reach = lambda c: sum(seg_dist(c[2], m, (0, 0)) < BLAST_REACH or
                              min(math.hypot(c[2][0] - m[0] * k, c[2][1] - m[1] * k) for k in (0.3, 0.5, 0.7)) < 6
                              for m in men)
        best = max(cands, key=lambda c: (min(reach(c), half) - 2 * max(reach(c) - half, 0), -abs(c[1] - 10), rng.random()))
        add('barrel', 'Barrel', at, ground, best[2], best[0])
        placed.append(best[2])
        # A crate beside it, so the blast throws its planks.
        near = [c for c in spots(at, men, placed, 'crate', fan, [x * 0.5 for x in range(12, 33)], all_stops)
                if 2.6 <= math.hypot(c[2][0] - best[2][0], c[2][1] - best[2][1]) <= 3.8]
        if near:
            c = rng.choice(near)
            add('crate', 'Crate', at, ground, c[2], rng.uniform(-20, 20))
            placed.append(c[2])
        if i >= cage_at and not caged:
            # The captive faces the dragon across the clearing (the next stop if this one is crowded).
            cands = spots(at, men, placed, 'cage', [b for b in fan if abs(b) >= 20], [x * 0.5 for x in range(14, 25)], all_stops)
            if cands:
                c = rng.choice(cands)
                add('cage_' + PALETTES[(n - 1) % len(PALETTES)][0], 'Cage', at, ground, c[2], c[0])
                caged = True
                placed.append(c[2])
        # Another crate out on a flank.
        side = [c for c in spots(at, men, placed, 'crate', [b for b in fan if abs(b) >= 30], [x * 0.5 for x in range(14, 23)], all_stops)]
        if side:
            c = rng.choice(side)
            add('crate', 'Crate', at, ground, c[2], rng.uniform(-20, 20))
            placed.append(c[2])
    assert count.get('Barrel') and count.get('Crate') and count.get('Cage'), n
    return out

def main():
    d = json.load(open(SCENE))
    levels = next(o for o in d['objects'] if o['name'] == 'Levels')
    for lv in levels['children']:
        n = int(lv['name'].split()[-1])
        theme, variant = THEMES[(n - 1) % 5], (n - 1) // 5
        lb = next(b for b in lv['behaviours'] if b['type'] == 'Level')
        assert lb['fields']['SkyboxMaterial'] == 'materials/sky_%s_%d.json' % (theme, variant + 1)
        horizon = write_sky(theme, variant)
        lb['fields']['FogColor'] = horizon
        content = next(c for c in lv['children'] if c['name'] == 'Content')
        route = [c for c in content['children'] if c.get('name') == 'Route']
        assert len(route) == 1
        pts = route_points(n)
        ground = {"template": "templates/props/ground_%s.json" % theme, "name": "Ground",
                  "transform": {"position": [0, 0, 60], "rotation": [0, [0, 180, 0][variant], 0], "scale": [1, 1, 1]}}
        content['children'] = [ground, path_object(theme, pts)] + props(theme, n, pts) + interactive(n, random.Random(3000 + n)) + route
        # The level's nav mesh, from the walk areas of its route.
        content['behaviours'] = [{"type": "NavMeshHandler"}]
        if n == 1:
            d['settings']['render']['fog'] = {"enabled": True, "color": horizon, "start": 30, "end": 230}
    d['settings']['render']['light'] = {"direction": [-0.45, -0.7, 0.55], "color": [0.8, 0.76, 0.68, 1],
                                        "fill": [0.22, 0.27, 0.4, 1], "ambient": [0.38, 0.4, 0.47, 1]}
    with open(SCENE, 'w') as f:
        json.dump(d, f, indent=1)
        f.write('\n')

main()
