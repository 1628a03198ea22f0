# Writes what the soldiers' deaths show: the body, helmet and dissolve
# materials, one effect template per death (particles and a few shapes,
# copied from a pool while a death shows them), and the death sheet: a 3x3
# grid of labelled soldiers, each dying by one skill.
import json, math, os
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

def write(path, doc):
    with open(os.path.join(ROOT, 'assets', path), 'w') as f:
        json.dump(doc, f, indent=1)
        f.write('\n')

# ---------------------------------------------------------------- materials
MATERIALS = {
    # Specular and the toon ramp on: the fire and sonic deaths turn both off,
    # so a charred body goes matte and flat.
    'soldier_body': {"shader": "Lit Outline", "floats": {"_UseSpecular": 1, "_RampType": 1}},
    'soldier_steel': {"shader": "Lit Outline", "floats": {"_UseSpecular": 1, "_RampType": 1, "_RimPower": 2.2},
                      "colors": {"_RimColor": [1, 0.92, 0.75, 0.8]}},
    'soldier_dissolve': {"shader": "Dissolve", "colors": {"_EdgeColor": [0.55, 1, 0.1, 1]}},
    'acid_pool': {"shader": "Unlit Transparent", "color": [0.45, 0.95, 0.15, 0.72]},
}

# ---------------------------------------------------------------- effects
def keys(*pairs): return [{"time": t, "value": v} for t, v in pairs]
def ckeys(*pairs): return [{"time": t, "color": list(c)} for t, c in pairs]

def particles(name, rot=(0, 0, 0), pos=(0, 0, 0), **f):
    fields = {"playOnAwake": True, "space": "world", "shape": "sphere"}
    fields.update(f)
    return {"name": name, "transform": {"position": list(pos), "rotation": list(rot)},
            "behaviours": [{"type": "ParticleSystem", "fields": fields}]}

def shape(name, parts, material, pos=(0, 0, 0)):
    return {"name": name, "transform": {"position": list(pos)},
            "behaviours": [{"type": "MeshRenderer", "fields": {"parts": parts, "materials": [material], "flat": True}}]}

ADD = "shader:Particles Additive"
ALPHA = "shader:Particles"

def fire():
    return [particles("Flames", radius=0.45, startSpeed=[0.4, 1.2], startLifetime=[0.45, 0.8], startSize=[0.45, 0.8],
                      gravityModifier=-0.25, drag=0.6, rateOverTime=70, maxParticles=90, material=ADD,
                      sizeOverLifetime=keys((0, 0.7), (0.4, 1.3), (1, 0.4)),
                      startColor=[1, 0.9, 0.45, 1], startColor2=[1, 0.6, 0.15, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 0.9)), (0.4, (1, 0.5, 0.12, 0.85)), (0.8, (0.8, 0.12, 0.03, 0.5)), (1, (0.3, 0.05, 0, 0)))),
            particles("Embers", radius=0.5, startSpeed=[1, 2.5], startLifetime=[0.8, 1.4], startSize=[0.06, 0.12],
                      gravityModifier=-0.15, drag=0.4, rateOverTime=14, maxParticles=30, material=ADD,
                      startColor=[1, 0.75, 0.3, 1], startColor2=[1, 0.45, 0.1, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 1)), (1, (1, 0.3, 0.05, 0))))]

def smoke():
    return [particles("Smoke", radius=0.35, startSpeed=[0.3, 0.8], startLifetime=[2, 3], startSize=[0.6, 0.9],
                      gravityModifier=-0.06, drag=0.5, rateOverTime=12, maxParticles=45, material=ALPHA,
                      sizeOverLifetime=keys((0, 0.6), (1, 3)), startColor=[0.22, 0.21, 0.21, 1], startColor2=[0.35, 0.33, 0.32, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 0)), (0.15, (1, 1, 1, 0.65)), (1, (1, 1, 1, 0))))]

def ice():
    return [particles("Shards", looping=False, duration=1, rateOverTime=0, bursts=[{"time": 0, "count": 40}], radius=0.4,
                      startSpeed=[3, 6], startLifetime=[0.5, 0.9], startSize=[0.1, 0.22], gravityModifier=1, drag=0.8,
                      maxParticles=40, material=ADD, startColor=[0.85, 0.97, 1, 1], startColor2=[0.5, 0.85, 1, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 1)), (1, (1, 1, 1, 0)))),
            particles("Frost", looping=False, duration=1, rateOverTime=0, bursts=[{"time": 0, "count": 12}], radius=0.5,
                      startSpeed=[0.3, 1], startLifetime=[1, 1.5], startSize=[1, 1.4], drag=1, maxParticles=12, material=ALPHA,
                      sizeOverLifetime=keys((0, 0.8), (1, 2.2)), startColor=[0.8, 0.93, 1, 1], startColor2=[0.65, 0.85, 1, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 0.6)), (1, (1, 1, 1, 0))))]

def stone():
    return [particles("Dust", looping=False, duration=1, rateOverTime=0, bursts=[{"time": 0, "count": 26}], radius=0.6,
                      startSpeed=[1, 2.2], startLifetime=[1.1, 1.8], startSize=[0.5, 0.9], gravityModifier=0.03, drag=1.6,
                      maxParticles=26, material=ALPHA, sizeOverLifetime=keys((0, 0.6), (1, 2.4)),
                      startColor=[0.72, 0.68, 0.6, 1], startColor2=[0.6, 0.58, 0.54, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 0.75)), (1, (1, 1, 1, 0)))),
            particles("Chips", looping=False, duration=1, rateOverTime=0, bursts=[{"time": 0, "count": 16}], radius=0.4,
                      pos=(0, 0.8, 0), startSpeed=[2, 4], startLifetime=[0.6, 0.9], startSize=[0.08, 0.16], gravityModifier=1.5,
                      maxParticles=16, material=ALPHA, startColor=[0.45, 0.43, 0.4, 1], startColor2=[0.6, 0.58, 0.55, 1])]

def electric():
    return [particles("Sparks", duration=0.2, rateOverTime=0, bursts=[{"time": 0, "count": 16}], radius=0.55,
                      startSpeed=[4, 8], startLifetime=[0.08, 0.18], startSize=[0.07, 0.15], drag=2, maxParticles=40,
                      material=ADD, startColor=[1, 1, 1, 1], startColor2=[0.55, 0.8, 1, 1]),
            particles("Flash", duration=0.3, rateOverTime=0, bursts=[{"time": 0, "count": 1}], radius=0.1,
                      startSpeed=[0, 0], startLifetime=[0.09, 0.09], startSize=[2.4, 2.8], maxParticles=2,
                      material=ADD, startColor=[0.6, 0.8, 1, 0.55], startColor2=[0.85, 0.9, 1, 0.45])]

def acid():
    return [particles("Splash", looping=False, duration=1, rateOverTime=0, bursts=[{"time": 0, "count": 24}], radius=0.4,
                      startSpeed=[2, 4], startLifetime=[0.5, 0.9], startSize=[0.1, 0.2], gravityModifier=1.2,
                      maxParticles=24, material=ALPHA, startColor=[0.5, 1, 0.15, 1], startColor2=[0.3, 0.85, 0.1, 1]),
            particles("Drips", radius=0.4, startSpeed=[0.2, 0.6], startLifetime=[0.5, 0.8], startSize=[0.08, 0.14],
                      gravityModifier=0.9, rateOverTime=20, maxParticles=20, material=ALPHA,
                      startColor=[0.55, 1, 0.2, 1], startColor2=[0.35, 0.9, 0.1, 1]),
            particles("Fumes", radius=0.45, startSpeed=[0.2, 0.5], startLifetime=[1, 1.6], startSize=[0.35, 0.55],
                      gravityModifier=-0.05, rateOverTime=10, maxParticles=18, material=ALPHA,
                      sizeOverLifetime=keys((0, 0.6), (1, 1.8)), startColor=[0.7, 1, 0.35, 1], startColor2=[0.45, 0.85, 0.2, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 0)), (0.2, (1, 1, 1, 0.55)), (1, (1, 1, 1, 0))))]

def acid_pool():
    pool = [{"shape": "cylinder", "radius": 1.05, "height": 0.02, "segments": 18, "color": "#ffffff"},
            {"shape": "cylinder", "radius": 0.7, "height": 0.03, "segments": 14, "position": [0.15, 0.004, -0.1], "color": "#c8ff7a"}]
    return [shape("Pool", pool, "materials/acid_pool.json"),
            particles("Bubbles", shape="box", boxSize=[1.4, 1.4, 0.05], rot=(-90, 0, 0), pos=(0, 0.04, 0),
                      startSpeed=[0.2, 0.45], startLifetime=[0.5, 0.9], startSize=[0.1, 0.22], rateOverTime=16,
                      maxParticles=16, material=ALPHA, startColor=[0.75, 1, 0.4, 1], startColor2=[0.5, 0.95, 0.2, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 0.9)), (1, (1, 1, 1, 0))))]

def magic():
    return [particles("Pop", looping=False, duration=2.5, rateOverTime=0, bursts=[{"time": 0, "count": 60}], radius=0.7,
                      startSpeed=[2, 5], startLifetime=[0.8, 1.4], startSize=[0.15, 0.35], gravityModifier=-0.05, drag=1.2,
                      maxParticles=60, material=ADD, startColor=[0.85, 0.4, 1, 1], startColor2=[1, 0.7, 0.95, 1],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 1)), (1, (1, 1, 1, 0)))),
            particles("Burst", looping=False, duration=2.5, rateOverTime=0, bursts=[{"time": 0, "count": 3}], radius=0.2,
                      startSpeed=[0, 0.2], startLifetime=[0.25, 0.35], startSize=[3, 3.6], maxParticles=3, material=ADD,
                      startColor=[0.75, 0.35, 1, 0.7], startColor2=[0.95, 0.6, 1, 0.6],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 1)), (1, (1, 1, 1, 0)))),
            particles("Twinkles", looping=False, duration=2, radius=1.3, startSpeed=[0.2, 0.6], startLifetime=[0.5, 0.9],
                      startSize=[0.1, 0.22], rateOverTime=25, maxParticles=25, material=ADD,
                      startColor=[1, 0.85, 1, 1], startColor2=[0.8, 0.55, 1, 1],
                      sizeOverLifetime=keys((0, 0.2), (0.5, 1), (1, 0.2)))]

def bite():
    # Two rows of punctures across the chest, the jaws' imprint, and a puff
    # of white where they closed.
    marks = []
    for row, y in (('upper', 0.2), ('lower', -0.16)):
        for i in range(5):
            x = (i - 2) * 0.13
            marks.append({"shape": "sphere", "radius": 0.055, "segments": 6, "scale": [1, 1.6, 0.5],
                          "position": [round(x, 3), round(y - 0.04 * abs(i - 2) * (1 if row == 'upper' else -1), 3), 0.4],
                          "color": "#6e1010"})
    return [shape("Marks", marks, "shader:Unlit"),
            particles("Snap", looping=False, duration=1, rateOverTime=0, bursts=[{"time": 0, "count": 18}], radius=0.3,
                      pos=(0, 0, 0.35), startSpeed=[1.5, 3], startLifetime=[0.3, 0.5], startSize=[0.15, 0.3], drag=2,
                      maxParticles=18, material=ADD, startColor=[1, 1, 1, 0.9], startColor2=[1, 0.85, 0.8, 0.8],
                      colorOverLifetime=ckeys((0, (1, 1, 1, 1)), (1, (1, 1, 1, 0))))]

def sonic():
    # Where the blast met the body, rings of air widen one after another,
    # facing the way it came, and ripple out flat over the ground below;
    # the body, thrown, flies back through them.
    wave = dict(looping=False, duration=1.2, rateOverTime=0, shape="ring", space="world", material=ADD,
                colorOverLifetime=ckeys((0, (1, 1, 1, 0)), (0.12, (1, 1, 1, 0.95)), (1, (1, 1, 1, 0))))
    return [particles("Rings", radius=0.25, startSpeed=[3.4, 3.4], startLifetime=[0.65, 0.65], startSize=[0.14, 0.18],
                      bursts=[{"time": t, "count": 64} for t in (0, 0.16, 0.32, 0.48)], maxParticles=256,
                      startColor=[0.75, 0.95, 1, 1], startColor2=[0.55, 0.8, 1, 1], **wave),
            particles("Ripples", rot=(90, 0, 0), pos=(0, -1.1, 0), radius=0.4, startSpeed=[2.6, 2.6],
                      startLifetime=[0.9, 0.9], startSize=[0.12, 0.16],
                      bursts=[{"time": t, "count": 56} for t in (0.05, 0.35)], maxParticles=112,
                      startColor=[0.65, 0.9, 1, 1], startColor2=[0.85, 0.97, 1, 1], **wave)]

EFFECTS = {'fire': fire, 'smoke': smoke, 'ice': ice, 'stone': stone, 'electric': electric, 'acid': acid,
           'acid_pool': acid_pool, 'magic': magic, 'bite': bite, 'sonic': sonic}

# ---------------------------------------------------------------- death sheet
# Reading order: the skills in their enum order, one soldier kind each.
SHEET = [('Fire', 0, 'knight'), ('Acid', 1, 'knight'), ('Ice', 2, 'archer'),
         ('Electric', 3, 'big_knight'), ('Teeth', 4, 'archer'), ('Stone Gaze', 5, 'knight'),
         ('Magic', 6, 'archer'), ('Laser', 7, 'big_knight'), ('Sonic', 8, 'knight')]

# A long lens from far away, so the nine cells come out nearly the same size.
GAP, FOV, PITCH, DISTANCE, AIM = 5.0, 24.0, 42.0, 41.0, (0, 0.4, -0.6)

def camera_basis():
    a = math.radians(PITCH)
    forward = (0, -math.sin(a), math.cos(a))
    up = (0, math.cos(a), math.sin(a))
    pos = tuple(AIM[i] - forward[i] * DISTANCE for i in range(3))
    return pos, forward, up

def on_screen(p):
    # Where a point lands on the square picture, 0..1 from the bottom left.
    pos, f, u = camera_basis()
    d = [p[i] - pos[i] for i in range(3)]
    z = sum(d[i] * f[i] for i in range(3))
    t = math.tan(math.radians(FOV / 2))
    return (d[0] / (z * t) + 1) / 2, (sum(d[i] * u[i] for i in range(3)) / (z * t) + 1) / 2

def sheet():
    gap = GAP
    pos, _, _ = camera_basis()
    objects = [{"name": "Main Camera", "tag": "MainCamera",
                "transform": {"position": [round(v, 3) for v in pos], "rotation": [PITCH, 0, 0]},
                "behaviours": [{"type": "Camera", "fields": {"fieldOfView": FOV, "nearClipPlane": 1, "farClipPlane": 200}}]}]
    # Wide enough that a body the teeth or sonic death throws (they slide
    # several metres) still lands on it rather than falling off the sheet.
    objects.append({"name": "Ground", "behaviours": [{"type": "MeshRenderer", "fields": {
        "parts": [{"shape": "box", "size": [60, 0.2, 60], "position": [0, -0.1, 0], "color": "#2c3442"}],
        "materials": ["shader:Lit"]}}, {"type": "BoxCollider", "fields": {"size": [60, 0.2, 60], "center": [0, -0.1, 0]}}]})
    dying, labels = [], []
    for i, (label, skill, kind) in enumerate(SHEET):
        col, row = i % 3, i // 3
        x, z = (col - 1) * gap, (1 - row) * gap
        name = label
        objects.append({"name": "Tile %d" % i, "transform": {"position": [x, 0.01, z]}, "behaviours": [{"type": "MeshRenderer", "fields": {
            "parts": [{"shape": "box", "size": [4.7, 0.02, 4.7], "color": "#3d4759" if (col + row) % 2 else "#465266"}],
            "materials": ["shader:Lit"]}}]})
        objects.append({"template": "templates/%s.json" % kind, "name": name, "transform": {"position": [x, 0, z], "rotation": [0, 180, 0]}})
        dying.append({"enemy": name, "skill": skill})
        at = [round(v, 4) for v in on_screen((x, 0, z - 2.05))]
        labels.append({"name": label + " Label", "layer": 5, "behaviours": [
            {"type": "RectTransform", "fields": {"anchorMin": at, "anchorMax": at, "pivot": [0.5, 0], "sizeDelta": [340, 60]}},
            {"type": "UIText", "fields": {"text": label.upper(), "font": "bold", "fontSize": 40, "alignment": 4}},
            {"type": "Shadow", "fields": {"effectDistance": [3, -3]}}]})
    objects.append({"name": "Deaths", "behaviours": [{"type": "DeathSheet", "fields": {"kills": dying, "delay": 1.2}}]})
    objects.append({"name": "Labels", "layer": 5, "behaviours": [{"type": "Canvas", "fields": {"referenceResolution": [1080, 1080], "match": 0.5}}],
                    "children": labels})
    return {"settings": {"render": {"fog": {"enabled": False, "color": [0.55, 0.72, 0.9, 1]},
                                    "light": {"direction": [-0.35, -0.75, 0.55]}}},
            "objects": objects}

def main():
    for n, m in MATERIALS.items(): write('materials/%s.json' % n, m)
    for n, f in EFFECTS.items(): write('templates/deaths/%s.json' % n, {"objects": [{"name": n.replace('_', ' ').title() + " Effect", "children": f()}]})
    write('scenes/death_sheet.json', sheet())

main()
