# Writes the soldiers: the four kinds' templates (a skeleton of limb objects
# with kinematic bodies the ragdoll lets go, one body mesh riding on them
# with the helmet by kind and the team tabard, weapons, and what each death
# shows: ice and stone shells fitted to the limbs, the effects' anchors),
# their two animation controllers and the keyframed clips.
import json, os
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

TEAM, TRIM = '#c23a2e', '#f2c14e'          # tabard and its trim
SKIN, STEEL, DARK = '#f1c7a0', '#b9c2cc', '#4a4f57'
LEATHER, WOOD, HOOD = '#6b4a2e', '#8a5a32', '#3e7a3a'
AIM_THROUGH = 8  # limbs never stop the dragon's aim
# Dropped gear neither stops the aim nor meets limbs or other gear, only the
# ground and props: a burst of deaths leaves it settling on its own.
DEBRIS = 9

def part(shape, pos=(0, 0, 0), color=STEEL, **kw):
    p = {"shape": shape, "position": list(pos), "color": color}
    p.update(kw)
    if shape in ('sphere', 'capsule', 'cylinder', 'cone') and 'segments' not in p: p['segments'] = 10
    return p

def renderer(parts, materials=("shader:Lit Outline",)):
    return {"type": "MeshRenderer", "fields": {"parts": parts, "materials": list(materials), "flat": True}}

BODY_MATERIALS = ["materials/soldier_body.json", "materials/soldier_steel.json"]
SWELL = 0.16  # the magic death's blend shape, in metres at full weight

# Bone masses (a soldier of about 90 in all) and the joint each bone has
# towards its parent bone, at its own origin: cones swing about the bone's
# length, hinges (knees forward, elbows back) turn about its x axis.
MASS = {'Pelvis': 15, 'Torso': 25, 'Head': 6, 'Upper Arm': 4, 'Lower Arm': 3, 'Upper Leg': 9, 'Lower Leg': 6}
JOINT = {'Torso': ('ConeJoint', [0, 1, 0], {"swingLimit": 25, "twistLimit": 20}),
         'Head': ('ConeJoint', [0, 1, 0], {"swingLimit": 35, "twistLimit": 40}),
         'Upper Arm': ('ConeJoint', [0, -1, 0], {"swingLimit": 80, "twistLimit": 40}),
         'Lower Arm': ('HingeJoint', [1, 0, 0], {"lowerLimit": -140, "upperLimit": 5}),
         'Upper Leg': ('ConeJoint', [0, -1, 0], {"swingLimit": 55, "twistLimit": 15}),
         'Lower Leg': ('HingeJoint', [1, 0, 0], {"lowerLimit": -5, "upperLimit": 130})}

def bone_kind(name):
    return name[:-2] if name[-2:] in (' R', ' L') else name

def limb(name, pos, parts, collider, children=(), extra=(), helm=()):
    # A bone: a kinematic body and a collider off until the ragdoll. Its look
    # (`_parts`, and `_helm` for the helmet's slot) goes into the one body
    # mesh; soldier() gathers them and fits the death shells to them.
    body = {"mass": MASS[bone_kind(name)], "angularDrag": 0.8, "isKinematic": True}
    return {"name": name, "layer": AIM_THROUGH, "transform": {"position": list(pos)},
            "behaviours": [{"type": "Rigidbody", "fields": body},
                           dict(collider, enabled=False)] + list(extra),
            "children": list(children), "_parts": parts, "_helm": list(helm)}

def grown(p, by):
    # A part enlarged by `by` metres all round: a shell that sits on it.
    q = dict(p)
    if p['shape'] == 'box': q['size'] = [v + 2 * by for v in p['size']]
    else:
        q['radius'] = round(p.get('radius', 0.5) + by, 3)
        if 'radiusTop' in p: q['radiusTop'] = round(p['radiusTop'] + by, 3)
        if p['shape'] != 'sphere': q['height'] = round(p.get('height', 1) + 2 * by, 3)
    return q

def shell(kind, parts):
    # Ice: coarse facets of pale crystal; stone: a grey crust over each part.
    if kind == 'ice':
        out = [dict(grown(p, 0.06), color='#d8f4ff', segments=6) for p in parts]
        return {"name": "Ice Shell", "active": False, "behaviours": [renderer(out, ["shader:Ice"])]}
    greys = ['#8f8a82', '#7d7871', '#9a958c']
    out = [dict(grown(p, 0.025), color=greys[i % 3]) for i, p in enumerate(parts)]
    return {"name": "Stone Shell", "active": False, "behaviours": [renderer(out, ["shader:Stone Outline"])]}

def effect(name, template, pos=(0, 0, 0)):
    # An anchor: while a death shows it, a pooled copy of the template stands here.
    return {"name": name, "active": False, "transform": {"position": list(pos)},
            "behaviours": [{"type": "PooledEffect", "fields": {"effect": "templates/deaths/%s.json" % template}}]}

def skin(model, name):
    # Moves every bone's look into one body renderer riding on the bones and
    # hangs the ice and stone shells on each bone; returns the shells' paths.
    bones, parts, ice, stone = [], [], [], []
    def walk(o, path):
        p = path + '/' + o['name']
        look, helm = o.pop('_parts', None), o.pop('_helm', [])
        if look is not None:
            b = len(bones)
            bones.append(p)
            parts.extend(dict(q, bone=b) for q in look)
            parts.extend(dict(q, bone=b, slot=1) for q in helm)
            o['children'] = o['children'] + [shell('ice', look + helm), shell('stone', look + helm)]
            ice.append(p + '/Ice Shell')
            stone.append(p + '/Stone Shell')
        for c in o.get('children', []): walk(c, p)
    for c in model['children']: walk(c, name + '/Model')
    body = {"name": "Body", "behaviours": [{"type": "MeshRenderer", "fields": {
        "parts": parts, "materials": BODY_MATERIALS, "flat": True, "swell": SWELL, "bones": bones}}]}
    model['children'].insert(0, body)
    return ice, stone

def joint_to(o, parent_path):
    kind, axis, limits = JOINT[bone_kind(o['name'])]
    fields = {"connectedBody": parent_path, "axis": axis}
    fields.update(limits)
    o['behaviours'].append({"type": kind, "fields": fields})

def box(size, center):
    return {"type": "BoxCollider", "fields": {"size": list(size), "center": list(center)}}

def helmet(kind):
    if kind == 'archer':
        return [part('cone', (0, 0.22, 0), HOOD, radius=0.33, height=0.5), part('sphere', (0, 0.04, -0.04), HOOD, radius=0.31)]
    if kind == 'knight':  # kettle helm: a brimmed dome
        return [part('sphere', (0, 0.08, 0), STEEL, radius=0.31), part('cylinder', (0, 0.02, 0), STEEL, radius=0.46, radiusTop=0.4, height=0.06, segments=14)]
    if kind == 'big':     # great helm: a closed barrel with a visor slit
        return [part('cylinder', (0, 0.02, 0), STEEL, radius=0.33, height=0.58, segments=12), part('box', (0, 0.06, 0.31), DARK, size=[0.4, 0.06, 0.06]),
                part('cone', (0, 0.37, 0), STEEL, radius=0.33, height=0.18, segments=12)]
    # boss: great helm with a golden crown
    crown = [part('cylinder', (0, 0.36, 0), TRIM, radius=0.35, height=0.12, segments=14)]
    crown += [part('cone', (0.3 * x, 0.5, 0.3 * z), TRIM, radius=0.07, height=0.2, segments=6) for x, z in ((1, 0), (-1, 0), (0, 1), (0, -1))]
    return helmet('big') + crown

def soldier(kind, name, scale, hp, dmg, speed, stop, attack_anim):
    archer = kind == 'archer'
    team = TEAM
    ids = {}
    hand_r_children, hand_l_children, torso_children = [], [], []
    if archer:
        bow = {"name": "Bow", "layer": DEBRIS, "transform": {"position": [0, -0.42, 0.05]},
               "behaviours": [renderer([part('cylinder', (0, 0, 0.12), WOOD, radius=0.03, height=1.3, segments=6, rotation=[0, 0, 0]),
                                        part('cylinder', (0, 0.55, 0.05), WOOD, radius=0.03, height=0.3, segments=6, rotation=[25, 0, 0]),
                                        part('cylinder', (0, -0.55, 0.05), WOOD, radius=0.03, height=0.3, segments=6, rotation=[-25, 0, 0]),
                                        part('box', (0, 0, -0.02), '#e8e2d0', size=[0.01, 1.5, 0.01])]),
                              {"type": "Rigidbody", "fields": {"mass": 1, "isKinematic": True}},
                              dict(box([0.1, 1.4, 0.3], [0, 0, 0.08]), enabled=False)],
               "children": [{"name": "Bow Arrow", "transform": {"position": [0, 0, 0.1], "rotation": [90, 0, 0]}}]}
        hand_l_children.append(bow)
        hand_r_children.append({"name": "Hand Arrow", "transform": {"position": [0, -0.35, 0.1], "rotation": [90, 0, 0]}})
        arrows = [{"name": "Arrow %d" % i, "transform": {"position": [0.06 * (i - 2), 0.1, 0]},
                   "behaviours": [renderer([part('cylinder', (0, 0, 0), WOOD, radius=0.025, height=0.9, segments=5),
                                            part('cone', (0, 0.5, 0), DARK, radius=0.06, height=0.14, segments=5),
                                            part('box', (0, -0.4, 0), '#f5f5f0', size=[0.12, 0.14, 0.01])]),
                                  {"type": "Arrow", "fields": {"mainEnemyScript": name, "trail": name + "/Model/Pelvis/Torso/Quiver/Arrow %d/Trail" % i}}],
                   # A pale streak from the fletching back, shown in flight.
                   "children": [{"name": "Trail", "transform": {"position": [0, -0.45, 0]},
                                 "behaviours": [dict(renderer([part('cone', (0, -1.1, 0), '#ffffffa0', radius=0.05, height=2.2, segments=5,
                                                                    rotation=[180, 0, 0])],
                                                              materials=("shader:Unlit Transparent",)), enabled=False)]}]}
                  for i in (1, 2, 3)]
        torso_children.append({"name": "Quiver", "transform": {"position": [0.15, 0.35, -0.3], "rotation": [0, 0, 15]},
                               "children": [{"name": "Quiver Arrow", "transform": {"position": [0, 0.1, 0]}}] + arrows})
    else:
        sword = {"name": "Sword", "layer": DEBRIS, "transform": {"position": [0, -0.42, 0.05], "rotation": [90, 0, 0]},
                 "behaviours": [renderer([part('box', (0, 0.55, 0), STEEL, size=[0.09, 0.95, 0.03]), part('box', (0, 0.06, 0), TRIM, size=[0.32, 0.06, 0.07]),
                                          part('cylinder', (0, -0.07, 0), LEATHER, radius=0.035, height=0.2, segments=6)]),
                                {"type": "Rigidbody", "fields": {"mass": 1, "isKinematic": True}},
                                dict(box([0.1, 1.1, 0.1], [0, 0.45, 0]), enabled=False), {"type": "Sword"}]}
        hand_r_children.append(sword)
        shield = {"name": "Shield", "layer": DEBRIS, "transform": {"position": [-0.1, -0.3, 0.12], "rotation": [0, -90, 0]},
                  "behaviours": [renderer([part('cylinder', (0, 0, 0), team, radius=0.36, height=0.06, segments=14, rotation=[0, 0, 90]),
                                           part('cylinder', (-0.035, 0, 0), TRIM, radius=0.14, height=0.03, segments=10, rotation=[0, 0, 90])]),
                                 {"type": "Rigidbody", "fields": {"mass": 2, "isKinematic": True}},
                                 dict(box([0.08, 0.72, 0.72], [0, 0, 0]), enabled=False)]}
        hand_l_children.append(shield)
    # The helmet is the body's second slot, so it dissolves and hides with
    # the body; the knights' KnightHelmet tints that renderer.
    helm_parts = [dict(p, position=[p['position'][0], round(p['position'][1] + 0.12, 3), p['position'][2]]) for p in helmet(kind)]
    head_children = []
    if not archer:
        head_children.append({"name": "Helmet", "transform": {"position": [0, 0.12, 0]},
                              "behaviours": [{"type": "KnightHelmet", "fields": {"meshRenderer": name + "/Model/Body"}}]})
    head = limb("Head", (0, 0.78, 0), [part('sphere', (0, 0.1, 0), SKIN, radius=0.27), part('box', (0.09, 0.12, 0.24), DARK, size=[0.05, 0.05, 0.03]),
                                       part('box', (-0.09, 0.12, 0.24), DARK, size=[0.05, 0.05, 0.03])],
                box([0.5, 0.5, 0.5], [0, 0.12, 0]), head_children, helm=helm_parts)
    sleeve = LEATHER if archer else STEEL
    def arm(side, children):
        s = 1 if side == 'R' else -1
        lower = limb("Lower Arm " + side, (0, -0.4, 0), [part('capsule', (0, -0.18, 0), sleeve, radius=0.1, height=0.42, segments=6),
                                                       part('sphere', (0, -0.42, 0), SKIN if archer else DARK, radius=0.09, segments=6)],
                     box([0.2, 0.45, 0.2], [0, -0.2, 0]), children)
        return limb("Upper Arm " + side, (0.42 * s, 0.55, 0), [part('sphere', (0, 0, 0), sleeve if archer else STEEL, radius=0.15, segments=8),
                                                            part('capsule', (0, -0.2, 0), sleeve, radius=0.11, height=0.45, segments=6)],
                    box([0.22, 0.45, 0.22], [0, -0.2, 0]), [lower])
    def leg(side):
        s = 1 if side == 'R' else -1
        lower = limb("Lower Leg " + side, (0, -0.42, 0), [part('capsule', (0, -0.2, 0), LEATHER if archer else STEEL, radius=0.11, height=0.45, segments=6),
                                                         part('box', (0, -0.44, 0.06), DARK, size=[0.2, 0.1, 0.3])],
                     box([0.22, 0.5, 0.25], [0, -0.22, 0]))
        return limb("Upper Leg " + side, (0.17 * s, -0.05, 0), [part('capsule', (0, -0.2, 0), '#5a4632' if archer else DARK, radius=0.13, height=0.45, segments=6)],
                    box([0.26, 0.45, 0.26], [0, -0.2, 0]), [lower])
    torso_parts = [part('capsule', (0, 0.35, 0), STEEL if not archer else LEATHER, radius=0.34, height=0.85, segments=10),
                   part('cylinder', (0, 0.3, 0), team, radius=0.37, radiusTop=0.33, height=0.7, segments=10),   # tabard
                   part('box', (0, 0.3, 0.34), TRIM, size=[0.1, 0.5, 0.04])]
    if archer: torso_parts.append(part('cylinder', (0.15, 0.35, -0.3), LEATHER, radius=0.11, height=0.6, segments=8, rotation=[0, 0, 15]))
    fx = [effect("Fire Effect", "fire", (0, 0.35, 0)), effect("Smoke Effect", "smoke", (0, 0.5, 0)),
          effect("Ice Effect", "ice", (0, 0.35, 0)), effect("Electric Effect", "electric", (0, 0.35, 0)),
          effect("Acid Effect", "acid", (0, 0.35, 0)), effect("Bite Effect", "bite", (0, 0.35, 0))]
    torso_children += fx
    torso = limb("Torso", (0, 0.08, 0), torso_parts, box([0.7, 0.85, 0.5], [0, 0.35, 0]),
                 [head, arm('R', hand_r_children), arm('L', hand_l_children)] + torso_children)
    pelvis = limb("Pelvis", (0, 0.92, 0), [part('cylinder', (0, -0.05, 0), team, radius=0.33, radiusTop=0.3, height=0.3, segments=10),
                                          part('box', (0, 0.05, 0), LEATHER, size=[0.66, 0.08, 0.5])],
                  box([0.6, 0.3, 0.45], [0, -0.05, 0]), [torso, leg('R'), leg('L')])
    model = {"name": "Model", "behaviours": [
        # Feet to raised sword, or lying after the fall, fit 2.5 units of the soldier's scale.
        {"type": "Animator", "fields": {"controller": "anim/soldier/%s.controller.json" % ('archer' if archer else 'knight'),
                                        "offscreenRadius": 2.5}},
        {"type": "ArcherModelAnimator", "fields": {
            "handArrowTransform": name + "/Model/Pelvis/Torso/Upper Arm R/Lower Arm R/Hand Arrow",
            "bowArrowTransform": name + "/Model/Pelvis/Torso/Upper Arm L/Lower Arm L/Bow/Bow Arrow",
            "quiverArrowTransform": name + "/Model/Pelvis/Torso/Quiver/Quiver Arrow",
            "quiverParent": name + "/Model/Pelvis/Torso/Quiver",
            "arrows": [name + "/Model/Pelvis/Torso/Quiver/Arrow %d" % i for i in (1, 2, 3)]}} if archer else
        {"type": "KnightModelAnimator", "fields": {"mainEnemyScript": name}}],
        "children": [pelvis]}
    ice, stone = skin(model, name)
    bones = []
    def walk(o, path, parent_bone):
        p = path + '/' + o['name']
        is_bone = any(b['type'] == 'Rigidbody' for b in o.get('behaviours', [])) and o['name'] not in ('Sword', 'Shield', 'Bow')
        if is_bone:
            bones.append(p)
            if parent_bone: joint_to(o, parent_bone)
        for c in o.get('children', []): walk(c, p, p if is_bone else parent_bone)
    walk(pelvis, name + '/Model', None)
    T = name + '/Model/Pelvis/Torso/'
    gear = [name + '/Model/Pelvis/Torso/Upper Arm L/Lower Arm L/' + ('Bow' if archer else 'Shield')]
    gear += [] if archer else [name + '/Model/Pelvis/Torso/Upper Arm R/Lower Arm R/Sword']
    enemy = {"enemyType": {'archer': 0, 'knight': 1, 'big': 2, 'boss': 3}[kind], "hitPoints": hp, "dmg": dmg,
             "animator": name + "/Model", "mainCollider": name, "navMeshAgent": name, "agentMover": name,
             "ragdollRigidbodies": bones, "ragdollColliders": bones, "meshRenderer": name + "/Model/Body",
             "accessoriesRenderer": gear[0], "accessories": gear, "dissolveMat": "materials/soldier_dissolve.json",
             "icePieces": ice, "stonePieces": stone,
             "fireDeathEffect": T + "Fire Effect", "smokeEffect": T + "Smoke Effect", "iceDeathEffect": T + "Ice Effect",
             "stoneDeathEffect": name + "/Stone Effect", "electricDeathEffect": T + "Electric Effect",
             "acidDeathEffect": T + "Acid Effect", "acidPoolEffect": name + "/Acid Pool",
             "magicDeathEffect": name + "/Magic Effect", "teethDeathEffect": T + "Bite Effect",
             "sonicDeathEffect": name + "/Sonic Effect"}
    if archer: enemy["archerModel"] = name + "/Model"
    else: enemy["helmet"] = name + "/Model/Pelvis/Torso/Head/Helmet"
    if kind == 'knight': enemy["sword"] = name + "/Model/Pelvis/Torso/Upper Arm R/Lower Arm R/Sword"
    if kind == 'boss': enemy["animatorSpeed"] = 0.8
    enemy["healthBar"] = name + "/Health Bar/Fill"
    enemy["enemyCanvas"] = name + "/Health Bar"
    root = {"name": name, "tag": "Enemy", "transform": {"scale": [scale] * 3},
            "behaviours": [
                {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 2.3, "center": [0, 1.15, 0]}},
                {"type": "NavMeshAgent", "fields": {"speed": speed, "stoppingDistance": stop, "radius": 0.45 * scale, "acceleration": 12,
                                                    "angularSpeed": 360}},
                {"type": "AgentMover", "enabled": False, "fields": {"_navAgent": name}},
                {"type": "Enemy", "fields": enemy}],
            "children": [model, effect("Stone Effect", "stone", (0, 0.1, 0)), effect("Acid Pool", "acid_pool", (0, 0.03, 0)),
                         effect("Magic Effect", "magic", (0, 1.2, 0)),
                         effect("Sonic Effect", "sonic", (0, 1.15, 0)), health_bar()]}
    return {"objects": [root]}

def health_bar():
    # A world canvas over the helmet: a dark frame and a red fill drained
    # from the right as the soldier loses hit points.
    stretch = {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}
    return {"name": "Health Bar", "transform": {"position": [0, 2.75, 0], "scale": [0.01, 0.01, 0.01]},
            "behaviours": [{"type": "Canvas", "fields": {"renderMode": 1, "referenceResolution": [110, 16]}}],
            "children": [
                {"name": "Frame", "behaviours": [{"type": "RectTransform", "fields": stretch},
                                                 {"type": "UIImage", "fields": {"color": "#2b1d1acc", "raycastTarget": False}}]},
                {"name": "Fill", "behaviours": [{"type": "RectTransform", "fields": dict(stretch, sizeDelta=[-5, -5])},
                                                {"type": "UIImage", "fields": {"color": "#e8412f", "raycastTarget": False, "type": 2,
                                                                               "fillMethod": 0, "fillOrigin": 3, "fillAmount": 1}}]}]}

def write(path, doc):
    with open(os.path.join(ROOT, 'assets', path), 'w') as f:
        json.dump(doc, f, indent=1)
        f.write('\n')

# ---------------------------------------------------------------- clips
def rot(path, keys, interp='smooth'):
    return {"path": path, "type": "rotation", "interpolation": interp, "keys": [[t, list(v)] for t, v in keys]}

P = 'Pelvis'; T = P + '/Torso'; H = T + '/Head'
UAR, LAR = T + '/Upper Arm R', T + '/Upper Arm R/Lower Arm R'
UAL, LAL = T + '/Upper Arm L', T + '/Upper Arm L/Lower Arm L'
ULR, LLR = P + '/Upper Leg R', P + '/Upper Leg R/Lower Leg R'
ULL, LLL = P + '/Upper Leg L', P + '/Upper Leg L/Lower Leg L'

def clips():
    out = {}
    out['idle'] = {"length": 2, "loop": True, "tracks": [
        rot(T, [(0, (0, 0, 0)), (1, (4, 0, 0)), (2, (0, 0, 0))]),
        rot(UAR, [(0, (0, 0, 6)), (1, (-4, 0, 9)), (2, (0, 0, 6))]),
        rot(UAL, [(0, (0, 0, -6)), (1, (-4, 0, -9)), (2, (0, 0, -6))]),
        rot(LAR, [(0, (-15, 0, 0))]), rot(LAL, [(0, (-15, 0, 0))])]}
    s = 32
    out['walk'] = {"length": 0.8, "loop": True, "tracks": [
        rot(ULR, [(0, (-s, 0, 0)), (0.4, (s, 0, 0)), (0.8, (-s, 0, 0))]),
        rot(ULL, [(0, (s, 0, 0)), (0.4, (-s, 0, 0)), (0.8, (s, 0, 0))]),
        rot(LLR, [(0, (10, 0, 0)), (0.2, (45, 0, 0)), (0.4, (5, 0, 0)), (0.8, (10, 0, 0))]),
        rot(LLL, [(0, (5, 0, 0)), (0.4, (10, 0, 0)), (0.6, (45, 0, 0)), (0.8, (5, 0, 0))]),
        rot(UAR, [(0, (25, 0, 6)), (0.4, (-25, 0, 6)), (0.8, (25, 0, 6))]),
        rot(UAL, [(0, (-25, 0, -6)), (0.4, (25, 0, -6)), (0.8, (-25, 0, -6))]),
        rot(LAR, [(0, (-30, 0, 0))]), rot(LAL, [(0, (-30, 0, 0))]),
        rot(T, [(0, (6, 4, 0)), (0.4, (6, -4, 0)), (0.8, (6, 4, 0))]),
        {"path": P, "type": "position", "interpolation": "smooth",
         "keys": [[0, [0, 0.92, 0]], [0.2, [0, 0.97, 0]], [0.4, [0, 0.92, 0]], [0.6, [0, 0.97, 0]], [0.8, [0, 0.92, 0]]]}]}
    # Overhead blow: raise, hold, strike at 0.75 s (the hit), recover.
    out['knight_attack'] = {"length": 1.4, "loop": True, "tracks": [
        rot(UAR, [(0, (0, 0, 8)), (0.5, (-165, 0, 15)), (0.62, (-170, 0, 15)), (0.75, (-40, 0, 5)), (1.0, (-30, 0, 5)), (1.4, (0, 0, 8))]),
        rot(LAR, [(0, (-20, 0, 0)), (0.5, (-60, 0, 0)), (0.75, (-10, 0, 0)), (1.4, (-20, 0, 0))]),
        rot(UAL, [(0, (-50, 30, -10)), (0.75, (-60, 35, -10)), (1.4, (-50, 30, -10))]),
        rot(LAL, [(0, (-50, 0, 0))]),
        rot(T, [(0, (0, 0, 0)), (0.5, (-12, 20, 0)), (0.75, (22, -15, 0)), (1.0, (15, -10, 0)), (1.4, (0, 0, 0))]),
        rot(ULR, [(0, (-10, 0, 0)), (0.75, (-25, 0, 0)), (1.4, (-10, 0, 0))]),
        rot(ULL, [(0, (15, 0, 0)), (0.75, (20, 0, 0)), (1.4, (15, 0, 0))]),
        rot(LLR, [(0, (10, 0, 0)), (0.75, (25, 0, 0)), (1.4, (10, 0, 0))])],
        "events": [{"time": 0.75, "function": "HitPlayer"}]}
    # Draw from the quiver, nock, draw the string, loose, reach back.
    out['archer_attack'] = {"length": 2.2, "loop": True, "tracks": [
        rot(UAR, [(0, (0, 0, 8)), (0.25, (-160, 0, 20)), (0.5, (-110, 0, 10)), (0.7, (-88, -20, 0)), (1.3, (-88, 35, 0)), (1.45, (-80, 40, 0)), (1.9, (-40, 0, 8)), (2.2, (0, 0, 8))]),
        rot(LAR, [(0, (-20, 0, 0)), (0.25, (-40, 0, 0)), (0.7, (-30, 0, 0)), (1.3, (-110, 0, 0)), (1.45, (-60, 0, 0)), (2.2, (-20, 0, 0))]),
        rot(UAL, [(0, (-20, 0, -8)), (0.5, (-88, 0, 0)), (1.45, (-88, 0, 0)), (1.9, (-40, 0, -6)), (2.2, (-20, 0, -8))]),
        rot(LAL, [(0, (-10, 0, 0)), (0.5, (0, 0, 0)), (1.9, (-10, 0, 0))]),
        rot(T, [(0, (0, 0, 0)), (0.6, (-5, -35, 0)), (1.4, (-8, -40, 0)), (2.2, (0, 0, 0))]),
        rot(H, [(0, (0, 0, 0)), (0.6, (0, 30, 0)), (1.4, (0, 35, 0)), (2.2, (0, 0, 0))])],
        "events": [{"time": 0.3, "function": "TakeArrow"}, {"time": 0.7, "function": "SlotArrow"},
                   {"time": 1.35, "function": "FireArrow"}, {"time": 1.5, "function": "ResetArrow"}]}
    out['hurt'] = {"length": 0.4, "tracks": [
        rot(T, [(0, (0, 0, 0)), (0.1, (-22, 0, 8)), (0.4, (0, 0, 0))]),
        rot(H, [(0, (0, 0, 0)), (0.1, (-20, 0, -10)), (0.4, (0, 0, 0))]),
        rot(UAR, [(0, (0, 0, 8)), (0.1, (-30, 0, 40)), (0.4, (0, 0, 8))]),
        rot(UAL, [(0, (0, 0, -8)), (0.1, (-30, 0, -40)), (0.4, (0, 0, -8))])]}
    # The fall: knees give, the body tips back onto the ground.
    out['die'] = {"length": 1.1, "tracks": [
        {"type": "rotation", "interpolation": "smooth", "keys": [[0, [0, 0, 0]], [0.3, [-8, 0, 0]], [1.0, [-86, 0, 0]], [1.1, [-84, 0, 0]]]},
        {"type": "position", "interpolation": "smooth", "keys": [[0, [0, 0, 0]], [0.3, [0, -0.15, 0]], [1.0, [0, 0.22, 0]]]},
        rot(LLR, [(0, (0, 0, 0)), (0.3, (50, 0, 0)), (1.0, (10, 0, 0))]),
        rot(LLL, [(0, (0, 0, 0)), (0.3, (45, 0, 0)), (1.0, (15, 0, 0))]),
        rot(UAR, [(0, (0, 0, 8)), (1.0, (-150, 0, 30))]),
        rot(UAL, [(0, (0, 0, -8)), (1.0, (-150, 0, -30))]),
        rot(H, [(0, (0, 0, 0)), (1.0, (-20, 25, 0))])]}
    out['shock'] = {"length": 0.2, "loop": True, "tracks": [
        rot(T, [(0, (-10, 0, 6)), (0.1, (-14, 0, -6)), (0.2, (-10, 0, 6))], 'linear'),
        rot(UAR, [(0, (-10, 0, 60)), (0.1, (-20, 0, 80)), (0.2, (-10, 0, 60))], 'linear'),
        rot(UAL, [(0, (-10, 0, -60)), (0.1, (-20, 0, -80)), (0.2, (-10, 0, -60))], 'linear')]}
    return out

LIVE = ['Idle', 'Walk', 'Attack', 'Hurt', 'Stopped']

def controller(attack):
    states = [{"name": "Idle", "clip": "anim/soldier/idle.clip.json"},
              {"name": "Walk", "clip": "anim/soldier/walk.clip.json"},
              {"name": "Attack", "clip": "anim/soldier/%s.clip.json" % attack},
              {"name": "Hurt", "clip": "anim/soldier/hurt.clip.json"},
              {"name": "Stopped", "clip": "anim/soldier/idle.clip.json"},
              {"name": "Dead", "clip": "anim/soldier/die.clip.json"},
              {"name": "Electrocuted", "clip": "anim/soldier/shock.clip.json"},
              {"name": "Poisoned", "clip": "anim/soldier/die.clip.json"},
              {"name": "Bewitched", "clip": "anim/soldier/die.clip.json"}]
    tr = []
    # From the living states only, so a trigger set with the death ("Hurt" on
    # the killing hit) can never lift a fallen body again.
    for src in LIVE:
        for trig, dst, dur in [('Die', 'Dead', 0.1), ('Electrocute', 'Electrocuted', 0.05), ('Poison', 'Poisoned', 0.1), ('Magic', 'Bewitched', 0.1),
                               ('Hurt', 'Hurt', 0.05), ('Stop', 'Stopped', 0.25), ('Walk', 'Walk', 0.15), ('Attack', 'Attack', 0.15)]:
            if src == dst and trig != 'Hurt': continue
            tr.append({"from": src, "to": dst, "conditions": [{"param": trig}], "duration": dur})
    tr.append({"from": "Hurt", "to": "Idle", "exitTime": 1, "duration": 0.1})
    return {"parameters": [{"name": n, "type": "trigger"} for n in ['Walk', 'Attack', 'Hurt', 'Stop', 'Die', 'Electrocute', 'Poison', 'Magic']],
            "defaultState": "Idle", "states": states, "transitions": tr}

def main():
    for n, c in clips().items(): write('anim/soldier/%s.clip.json' % n, c)
    write('anim/soldier/archer.controller.json', controller('archer_attack'))
    write('anim/soldier/knight.controller.json', controller('knight_attack'))
    # Archers stop well behind the knights, so their shots fly past them in
    # plain view.
    write('templates/archer.json', soldier('archer', 'Archer', 1.0, 2, 4, 3.2, 15.0, 'archer_attack'))
    # Knights stop clear of the dragon's aiming anchor (3.8 ahead of it at
    # the waypoint): one standing on it cannot be hit, a ray from inside
    # its body never meets it. Farther still, one striking at the jaws
    # leaves the rest of his group in sight.
    write('templates/knight.json', soldier('knight', 'Knight', 1.0, 3, 5, 3.5, 9.0, 'knight_attack'))
    write('templates/big_knight.json', soldier('big', 'Big Knight', 1.4, 5, 8, 3.0, 9.5, 'knight_attack'))
    write('templates/boss_knight.json', soldier('boss', 'Boss Knight', 2.0, 8, 12, 2.6, 11.0, 'knight_attack'))

main()
