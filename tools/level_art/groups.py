# Writes each level's soldier groups and walkable ground into its route
# (assets/routes/level_NN.json): under every waypoint a mixed group fanned
# out 10-25 units ahead so it walks in, a boss at the last waypoint of every
# third level, and a walk area (nav mesh source) around each stop. Waypoints,
# the fly-in and the chests are kept.
import json, math, os, random
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATES = {'archer': 'templates/archer.json', 'knight': 'templates/knight.json',
             'big': 'templates/big_knight.json', 'boss': 'templates/boss_knight.json'}
NAMES = {'archer': 'Archer', 'knight': 'Knight', 'big': 'Big Knight', 'boss': 'Boss Knight'}
REACH = {'archer': (19, 24), 'knight': (10.5, 15), 'big': (13, 18), 'boss': (19, 22)}

def group(n, i, last, rng):
    size = min(2 + (n - 1) // 4 + (i % 2), 5)
    kinds = []
    if last and n % 3 == 0: kinds.append('boss')
    while len(kinds) < size:
        k = len(kinds)
        if n >= 4 and (i + k) % 3 == 1: kinds.append('big')
        elif (i + k + n) % 2 == 0: kinds.append('archer')
        else: kinds.append('knight')
    if 'archer' not in kinds and 'knight' in kinds and size > 1: kinds[-1] = 'archer'
    if all(k == 'archer' for k in kinds): kinds[0] = 'knight'
    # A fan ahead of the stop: each soldier on its own bearing so the
    # dragon's aim reaches everyone.
    step = 64.0 / max(1, len(kinds) - 1) if len(kinds) > 1 else 0
    bearings = [-32 + step * j for j in range(len(kinds))] if len(kinds) > 1 else [0]
    rng.shuffle(bearings)
    out, count = [], {}
    for kind, b in zip(kinds, bearings):
        lo, hi = REACH[kind]
        d = rng.uniform(lo, hi)
        a = math.radians(b + rng.uniform(-3, 3))
        count[kind] = count.get(kind, 0) + 1
        out.append({"template": TEMPLATES[kind], "name": "%s %d" % (NAMES[kind], len(out) + 1),
                    "transform": {"position": [round(d * math.sin(a), 2), -3, round(d * math.cos(a), 2)], "rotation": [0, 180, 0]}})
    return out

def walk_area(wp):
    # Flat ground, top at y 0, from behind the stop to past the furthest soldier.
    return {"name": "Walk Area", "transform": {"position": [0, -3.1, 11]},
            "behaviours": [{"type": "BoxCollider", "fields": {"size": [40, 0.2, 34]}}, {"type": "NavMeshSource"}]}

def main():
    for n in range(1, 16):
        path = os.path.join(ROOT, 'assets/routes/level_%02d.json' % n)
        d = json.load(open(path))
        stops = [c for c in d['objects'][0]['children'] if c['name'].startswith('Waypoint')]
        rng = random.Random(5000 + n)
        for i, wp in enumerate(stops):
            keep = [c for c in wp.get('children', []) if c.get('template') == 'templates/chest.json']
            wp['children'] = group(n, i, i == len(stops) - 1, rng) + [walk_area(wp)] + keep
        with open(path, 'w') as f:
            json.dump(d, f, indent=1)
            f.write('\n')

main()
