# Writes each level's soldier groups and walkable ground into its route
# (assets/routes/level_NN.json): under every waypoint but the last a mixed
# group 10-25 units ahead, in front of the aim view, so it walks in on
# screen; a boss in the last group fought of every third level, a walk area
# (nav mesh source) around each stop, and the level's tuning on the route's
# root (BANDS below). The last waypoint is the chest's: the dragon finishes
# on arriving there, so soldiers under it would never be fought and would
# strike it after the win. Waypoints, the fly-in and the chests are kept.
import json, math, os, random
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATES = {'archer': 'templates/archer.json', 'knight': 'templates/knight.json',
             'big': 'templates/big_knight.json', 'boss': 'templates/boss_knight.json'}
NAMES = {'archer': 'Archer', 'knight': 'Knight', 'big': 'Big Knight', 'boss': 'Boss Knight'}
REACH = {'archer': (19, 24), 'knight': (10.5, 15), 'big': (13, 18), 'boss': (19, 22)}
LEAD = ['boss', 'archer', 'big', 'knight']
HEAD_AHEAD = 3.8  # the dragon's first-person anchor, ahead of the stop
SPREAD = 10.0     # degrees either side of the leader
HEAD_HEIGHT = 5.1 # above the soldiers' ground
SCALE = {'archer': 1, 'knight': 1, 'big': 1.4, 'boss': 2}

def from_head(d, a):
    # The spot d from the stop on bearing a from the dragon's head.
    ux, uz = math.sin(a), math.cos(a)
    along = HEAD_AHEAD * uz
    t = -along + math.sqrt(along * along - HEAD_AHEAD * HEAD_AHEAD + d * d)
    return t * ux, HEAD_AHEAD + t * uz

# How hard each level's soldiers fight: per kind, damage per blow or arrow,
# hit points and attack pace (a factor on the attack clip, so on blows and
# arrows per second). The dragon has 100 hit points. The first three levels
# are for someone still learning to aim: soft blows, slow archers, soldiers
# that fall in two hits; from level 7 the soldiers' templates hold, and the
# last levels fight faster. Edit here and run this script; `wyrm-tool
# validate` refuses values a player could not fight.
#          level band: archer (dmg, hp, pace), knight, big knight, boss
BANDS = [(range(1, 4),   {'archer': (2, 2, 0.6), 'knight': (3, 2, 0.6), 'big': (5, 4, 0.6), 'boss': (6, 6, 0.6)}),
         (range(4, 7),   {'archer': (3, 2, 0.8), 'knight': (4, 3, 0.8), 'big': (6, 5, 0.8), 'boss': (9, 8, 0.8)}),
         (range(7, 13),  {'archer': (4, 2, 1.0), 'knight': (5, 3, 1.0), 'big': (8, 5, 1.0), 'boss': (12, 8, 1.0)}),
         (range(13, 16), {'archer': (4, 2, 1.1), 'knight': (5, 3, 1.1), 'big': (8, 5, 1.1), 'boss': (12, 8, 1.1)})]
TUNING_FIELDS = {'archer': 'archer', 'knight': 'knight', 'big': 'bigKnight', 'boss': 'boss'}

def tuning(n):
    band = next(b for r, b in BANDS if n in r)
    return {"type": "LevelTuning", "fields": {TUNING_FIELDS[k]: {"dmg": d, "hitPoints": hp, "attackSpeed": pace}
                                              for k, (d, hp, pace) in band.items()}}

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
    # The aim view turns to the group's first soldier on arrival, so it leads
    # (the farthest-reaching kind, so near and far ones fit the frame too)
    # and the rest come in on bearings close to its own, as seen from the
    # dragon's head: on the narrowest phone the whole group walks in on screen.
    kinds.sort(key=lambda k: LEAD.index(k))
    pairs = max(1, len(kinds) // 2)
    side = [SPREAD * (j // 2 + 1) / pairs * (-1) ** j for j in range(len(kinds) - 1)]
    for _ in range(100):
        rng.shuffle(side)
        spots = []
        for kind, b in zip(kinds, [0.0] + side):
            lo, hi = REACH[kind]
            spots.append(from_head(rng.uniform(lo, hi), math.radians(b + rng.uniform(-1, 1))))
        if not any(hides(spots[j], kinds[j], spots[k], kinds[k]) for j in range(len(kinds)) for k in range(len(kinds)) if j != k):
            break
    else:
        raise SystemExit('level %d waypoint %d: no layout where the aim sees every soldier' % (n, i + 1))
    out, count = [], {}
    for kind, (x, z) in zip(kinds, spots):
        count[kind] = count.get(kind, 0) + 1
        out.append({"template": TEMPLATES[kind], "name": "%s %d" % (NAMES[kind], len(out) + 1),
                    "transform": {"position": [round(x, 2), -3, round(z, 2)], "rotation": [0, 180, 0]}})
    return out

def hides(a, ka, b, kb):
    # Whether soldier b stands in the aim's line from the dragon's head to
    # soldier a's middle (a body as an upright cylinder, with a margin).
    s = SCALE[kb]
    hx, hz = 0, HEAD_AHEAD
    dx, dz = a[0] - hx, a[1] - hz
    L2 = dx * dx + dz * dz
    t = ((b[0] - hx) * dx + (b[1] - hz) * dz) / L2
    if t <= 0 or t >= 1: return False
    side = math.hypot(hx + t * dx - b[0], hz + t * dz - b[1])
    height = HEAD_HEIGHT + (SCALE[ka] * 1.0 - HEAD_HEIGHT) * t
    return side < 0.7 * s and height < 2.2 * s

def walk_area(wp):
    # Flat ground, top at y 0, from behind the stop to past the furthest soldier.
    return {"name": "Walk Area", "transform": {"position": [0, -3.1, 11]},
            "behaviours": [{"type": "BoxCollider", "fields": {"size": [40, 0.2, 34]}}, {"type": "NavMeshSource"}]}

def main():
    for n in range(1, 16):
        path = os.path.join(ROOT, 'assets/routes/level_%02d.json' % n)
        d = json.load(open(path))
        stops = [c for c in d['objects'][0]['children'] if c['name'].startswith('Waypoint')]
        route = d['objects'][0]
        route['behaviours'] = [b for b in route.get('behaviours', []) if b['type'] != 'LevelTuning'] + [tuning(n)]
        rng = random.Random(5000 + n)
        for i, wp in enumerate(stops):
            keep = [c for c in wp.get('children', []) if c.get('template') == 'templates/chest.json']
            fought = group(n, i, i == len(stops) - 2, rng) if i < len(stops) - 1 else []
            wp['children'] = fought + [walk_area(wp)] + keep
        with open(path, 'w') as f:
            json.dump(d, f, indent=1)
            f.write('\n')

main()
