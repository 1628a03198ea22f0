#!/usr/bin/env python3
"""Makes the egg and element selection's look and places it in the game scene.

Writes assets/templates/selection/ (six eggs with their own shells, nine
element orbs with the skill glyphs, the lock, six hatchlings) and the
"Selection" objects of assets/scenes/game.json, with the galleries' page
buttons ("Gallery Arrows"). Run from the repository root;
the output is the same on every run.
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
OUT = os.path.join(ROOT, "assets", "templates", "selection")
SCENE = os.path.join(ROOT, "assets", "scenes", "game.json")

# One palette per egg (and dragon): shell, markings, belly.
PALETTES = [
    ("ember", "#d8432f", "#ffb347", "#f7d08a"),
    ("moss", "#4f9a3c", "#c9e26b", "#e2efb0"),
    ("frost", "#5aa9e6", "#eaf6ff", "#cfe8fa"),
    ("storm", "#7b4fc9", "#f2e55c", "#d2c2f2"),
    ("sand", "#d9b552", "#8a5a1c", "#f3e3b0"),
    ("obsidian", "#2b2734", "#d24dff", "#5c5566"),
]

SKILLS = ["fire", "acid", "ice", "electric", "teeth", "stone_gaze", "magic", "laser", "sonic"]
SKILL_COLOURS = {
    "fire": "#ff6a1f", "acid": "#7ad12b", "ice": "#8fd8ff", "electric": "#ffe23a", "teeth": "#f4efe2",
    "stone_gaze": "#9a968c", "magic": "#b05cff", "laser": "#ff2e4d", "sonic": "#3fd6c6",
}
WHITE = "#ffffff"


def r3(v):
    return [round(x, 4) for x in v]


def part(shape, color, **kw):
    p = {"shape": shape, "color": color}
    for k, v in kw.items():
        p[k] = r3(v) if isinstance(v, (list, tuple)) else v
    return p


def write(name, obj):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "w") as f:
        json.dump({"objects": [obj]}, f, indent=1)
        f.write("\n")


def egg_shell(i, shell, mark, belly):
    parts = [part("sphere", shell, radius=0.42, scale=[1, 1.3, 1], segments=16)]
    # Each egg has its own markings, so the six read apart at a glance.
    if i == 0:  # flame tongues around the base
        for k in range(6):
            a = k * 60
            x, z = 0.36 * math.sin(math.radians(a)), 0.36 * math.cos(math.radians(a))
            parts.append(part("cone", mark, radius=0.08, height=0.3, position=[x, -0.22, z], segments=6))
    elif i == 1:  # spots
        for k, (y, a) in enumerate([(0.25, 20), (0.05, 110), (-0.2, 200), (0.15, 280), (-0.05, 330), (-0.3, 60)]):
            x, z = 0.4 * math.sin(math.radians(a)), 0.4 * math.cos(math.radians(a))
            parts.append(part("sphere", mark, radius=0.08, position=[x, y, -abs(z) if k % 2 else z], segments=8))
    elif i == 2:  # frost band and crown
        parts.append(part("cylinder", mark, radius=0.425, height=0.08, position=[0, 0.05, 0], segments=16))
        for k in range(5):
            a = k * 72
            x, z = 0.16 * math.sin(math.radians(a)), 0.16 * math.cos(math.radians(a))
            parts.append(part("cone", mark, radius=0.05, height=0.18, position=[x, 0.55, z], segments=5))
    elif i == 3:  # lightning stripes
        for k, y in enumerate([0.28, 0.0, -0.28]):
            parts.append(part("box", mark, size=[0.7, 0.05, 0.05], position=[0, y, -0.38], rotation=[0, 0, 25 if k % 2 else -25]))
    elif i == 4:  # sandy bands
        for y, rad in [(0.3, 0.32), (0.0, 0.425), (-0.3, 0.33)]:
            parts.append(part("cylinder", mark, radius=rad, height=0.06, position=[0, y, 0], segments=16))
    else:  # glowing cracks of obsidian
        for a in [0, 120, 240]:
            parts.append(part("box", mark, size=[0.04, 0.5, 0.04], position=[0.4 * math.sin(math.radians(a)), 0.05, 0.4 * math.cos(math.radians(a))], rotation=[0, a, 12]))
    return parts


def egg(i):
    name, shell, mark, belly = PALETTES[i]
    return {
        "name": f"Egg {name.capitalize()}",
        "behaviours": [
            {"type": "MeshRenderer", "fields": {"parts": egg_shell(i, shell, mark, belly), "materials": ["shader:Lit Outline"]}},
            {"type": "SphereCollider", "fields": {"radius": 0.55}},
            {"type": "EggModel", "fields": {"eggId": i}},
        ],
    }


def glyph(skill):
    """The skill's glyph in white on the orb's face (towards the camera, -z)."""
    z = -0.36
    g = []
    if skill == "fire":
        g += [part("cone", WHITE, radius=0.12, height=0.32, position=[0, 0.02, z]),
              part("cone", WHITE, radius=0.06, height=0.18, position=[-0.1, -0.04, z], rotation=[0, 0, 20]),
              part("cone", WHITE, radius=0.06, height=0.18, position=[0.1, -0.04, z], rotation=[0, 0, -20])]
    elif skill == "acid":
        g += [part("sphere", WHITE, radius=0.11, position=[0, -0.05, z]),
              part("cone", WHITE, radius=0.095, height=0.18, position=[0, 0.1, z])]
    elif skill == "ice":
        for a in (0, 60, 120):
            g.append(part("box", WHITE, size=[0.04, 0.34, 0.04], position=[0, 0, z], rotation=[0, 0, a]))
    elif skill == "electric":
        g += [part("box", WHITE, size=[0.06, 0.2, 0.04], position=[0.04, 0.08, z], rotation=[0, 0, -25]),
              part("box", WHITE, size=[0.16, 0.05, 0.04], position=[0, 0, z]),
              part("box", WHITE, size=[0.06, 0.2, 0.04], position=[-0.04, -0.08, z], rotation=[0, 0, -25])]
    elif skill == "teeth":
        g += [part("cone", WHITE, radius=0.07, height=0.26, position=[-0.07, -0.02, z], rotation=[180, 0, 0]),
              part("cone", WHITE, radius=0.07, height=0.26, position=[0.07, -0.02, z], rotation=[180, 0, 0])]
    elif skill == "stone_gaze":
        g += [part("sphere", WHITE, radius=0.15, scale=[1.5, 0.8, 0.4], position=[0, 0, z]),
              part("sphere", "#222222", radius=0.07, position=[0, 0, z - 0.04])]
    elif skill == "magic":
        for a in (0, 72, 144, 216, 288):
            g.append(part("cone", WHITE, radius=0.05, height=0.18, position=[0.08 * math.sin(math.radians(a)), 0.08 * math.cos(math.radians(a)), z], rotation=[0, 0, -a]))
    elif skill == "laser":
        g += [part("cylinder", WHITE, radius=0.035, height=0.4, position=[0, 0, z], rotation=[0, 0, 45]),
              part("sphere", WHITE, radius=0.07, position=[-0.14, -0.14, z])]
    else:  # sonic rings
        for k, s in enumerate((0.09, 0.16, 0.23)):
            g.append(part("box", WHITE, size=[0.04, s * 1.6, 0.04], position=[-0.1 + k * 0.1, 0, z]))
    return g


def element(i):
    skill = SKILLS[i]
    parts = [part("sphere", SKILL_COLOURS[skill], radius=0.34, segments=14)] + glyph(skill)
    return {
        "name": "Element " + skill.replace("_", " ").title(),
        "behaviours": [
            {"type": "MeshRenderer", "fields": {"parts": parts, "materials": ["shader:Lit Outline"]}},
            {"type": "SphereCollider", "fields": {"radius": 0.4}},
            {"type": "Elements", "fields": {"skill": i}},
        ],
    }


def lock():
    grey, dark = "#8c8f99", "#4a4d57"
    parts = [part("box", grey, size=[0.46, 0.38, 0.2], position=[0, -0.05, 0]),
             part("cylinder", dark, radius=0.04, height=0.3, position=[-0.15, 0.24, 0]),
             part("cylinder", dark, radius=0.04, height=0.3, position=[0.15, 0.24, 0]),
             part("box", dark, size=[0.34, 0.07, 0.08], position=[0, 0.39, 0]),
             part("cylinder", "#222222", radius=0.05, height=0.04, position=[0, -0.02, -0.11], rotation=[90, 0, 0])]
    return {"name": "Lock", "behaviours": [{"type": "MeshRenderer", "fields": {"parts": parts, "materials": ["shader:Lit Outline"], "flat": True}}]}


def hatchling(i):
    name, body, mark, belly = PALETTES[i]
    parts = [
        part("capsule", body, radius=0.28, height=0.9, rotation=[90, 0, 0]),
        part("sphere", belly, radius=0.22, position=[0, -0.08, -0.12], scale=[1, 0.9, 1.3]),
        part("box", body, size=[0.34, 0.26, 0.42], position=[0, 0.42, -0.42], rotation=[10, 0, 0]),
        part("box", belly, size=[0.3, 0.08, 0.36], position=[0, 0.27, -0.46]),
        part("cone", mark, radius=0.05, height=0.22, position=[-0.11, 0.62, -0.32], rotation=[-20, 0, 0]),
        part("cone", mark, radius=0.05, height=0.22, position=[0.11, 0.62, -0.32], rotation=[-20, 0, 0]),
        part("sphere", "#ffffff", radius=0.06, position=[-0.12, 0.47, -0.62]),
        part("sphere", "#ffffff", radius=0.06, position=[0.12, 0.47, -0.62]),
        part("sphere", "#111111", radius=0.03, position=[-0.12, 0.47, -0.67]),
        part("sphere", "#111111", radius=0.03, position=[0.12, 0.47, -0.67]),
        part("box", mark, size=[0.5, 0.03, 0.32], position=[-0.38, 0.22, 0.05], rotation=[0, 0, 25]),
        part("box", mark, size=[0.5, 0.03, 0.32], position=[0.38, 0.22, 0.05], rotation=[0, 0, -25]),
        part("cone", body, radius=0.12, height=0.5, position=[0, -0.05, 0.62], rotation=[90, 0, 0]),
    ]
    return {"name": f"Hatchling {name.capitalize()}", "active": False,
            "behaviours": [{"type": "MeshRenderer", "fields": {"parts": parts, "materials": ["shader:Lit Outline"]}}]}


def crack_effects():
    shards = []
    for k in range(6):
        a = math.radians(k * 60)
        shards.append(part("cone", "#f4ecd8", radius=0.12, height=0.2, position=[0.5 * math.sin(a), -0.35, 0.5 * math.cos(a)], rotation=[0, k * 60, 40], segments=3))
    return {"name": "Crack Effects", "active": False, "children": [
        {"name": "Shards", "behaviours": [{"type": "MeshRenderer", "fields": {"parts": shards, "materials": ["shader:Lit"], "flat": True}}]},
        {"name": "Sparks", "behaviours": [{"type": "ParticleSystem", "fields": {
            "looping": False, "duration": 1.0, "rateOverTime": 0, "bursts": [{"time": 0, "count": 40}],
            "startLifetime": [0.5, 0.9], "startSpeed": [2, 4], "startSize": [0.08, 0.16],
            "startColor": [1, 0.95, 0.7, 1], "startColor2": [1, 0.7, 0.3, 1], "shape": "sphere", "radius": 0.3,
            "gravityModifier": 0.5}}]}]}


def poof(name):
    return {"name": name, "behaviours": [{"type": "ParticleSystem", "fields": {
        "playOnAwake": False, "looping": False, "duration": 0.6, "rateOverTime": 0, "bursts": [{"time": 0, "count": 30}],
        "startLifetime": [0.4, 0.7], "startSpeed": [1.5, 3], "startSize": [0.2, 0.4],
        "startColor": [1, 1, 1, 1], "startColor2": [0.9, 0.85, 1, 1], "shape": "sphere", "radius": 0.4}}]}


def anchor(name, position, rotation=(0, 0, 0), scale=None, **extra):
    t = {"position": r3(position), "rotation": r3(rotation)}
    if scale:
        t["scale"] = r3(scale)
    o = {"name": name, "transform": t}
    o.update(extra)
    return o


# The stage stands in the open sky above the levels: nothing of a level's
# scenery stands between the camera and the galleries.
EGG_Y, STAGE_X = 100.6, 20.0
EGG_CAMERA = ([0, 101.2, -5.2], [4, 0, 0])
ELEMENT_CAMERA = ([STAGE_X, 101.4, -6.0], [6, 0, 0])
HATCH_CAMERA = ([STAGE_X, 102.2, -5.0], [4, 0, 0])
FINAL_EGG = [STAGE_X, 102.0, 0.5]


def selection_objects():
    egg_places = [anchor(f"Place {i}", [(i - 1) * 1.1333, 0, 0], [0, 0, 0]) for i in range(6)]
    element_places = [anchor(f"Place {i}", [(i - 2) * 0.78, 0, 0], [0, 0, 0]) for i in range(9)]
    row = "Selection/Egg Gallery/Egg Row"
    erow = "Selection/Element Gallery/Element Row"
    sel = {
        "name": "Selection",
        "children": [
            {"name": "Main Egg", "behaviours": [{"type": "MainEgg", "fields": {
                "elementScreen": "ElementScreen",
                "mainCamera": "Main Camera",
                "startCameraTransform": "Selection/Hatch Camera",
                "elementCameraTransform": "Selection/Element Camera",
                "poofFx": "Selection/Poof",
                "poofFx2": "Selection/Poof 2",
                "eggs": "Selection/Egg Gallery",
                "elements": "Selection/Element Gallery",
                "finalEggTransform": "Selection/Final Egg",
                "finalElementTransform": "Selection/Final Element",
                "elementRotationParent": "Selection/Element Rotation Parent",
                "eggSelectionFx": "Selection/Egg Selection Fx"}}]},
            anchor("Element Camera", *ELEMENT_CAMERA),
            anchor("Hatch Camera", *HATCH_CAMERA),
            anchor("Final Egg", FINAL_EGG, [0, 0, 0], [1.5, 1.5, 1.5]),
            anchor("Final Element", [STAGE_X, 100.3, 3.8]),
            anchor("Element Rotation Parent", [STAGE_X, 101.0, 0.5]),
            anchor("Egg Selection Fx", [STAGE_X, 101.2, 0.5], active=False, behaviours=[{"type": "MeshRenderer", "fields": {
                "parts": [part("cylinder", "#fff3b0", radius=0.9, height=0.04, segments=24)], "materials": ["shader:Unlit"]}}]),
            dict(poof("Poof"), transform={"position": r3(FINAL_EGG)}),
            dict(poof("Poof 2"), transform={"position": r3([STAGE_X, 102.4, 0.3])}),
            dict(crack_effects(), transform={"position": r3(FINAL_EGG)}),
            {"name": "Hatchlings", "transform": {"position": r3([STAGE_X, 101.7, 0.3]), "rotation": [0, 150, 0]},
             "children": [{"template": f"templates/selection/hatchling_{PALETTES[i][0]}.json", "name": f"Hatchling {i}",
                           "active": False} for i in range(6)]},
            {"name": "Egg Gallery", "transform": {"position": [0, EGG_Y, 0]}, "children": [
                {"name": "Egg Row", "behaviours": [{"type": "EggsManager", "fields": {
                    "eggPositions": [f"{row}/Place {i}" for i in range(6)],
                    "eggTemplates": [f"templates/selection/egg_{p[0]}.json" for p in PALETTES],
                    "lockTemplate": "templates/selection/lock.json"}}],
                 "children": egg_places}]},
            {"name": "Element Gallery", "active": False, "transform": {"position": [STAGE_X, 99.9, 0]}, "children": [
                {"name": "Element Row", "behaviours": [{"type": "ElementsManager", "fields": {
                    "elementTransforms": [f"{erow}/Place {i}" for i in range(9)],
                    "elementTemplates": [f"templates/selection/element_{s}.json" for s in SKILLS],
                    "lockTemplate": "templates/selection/lock.json"}}],
                 "children": element_places}]},
        ],
    }
    return sel


UI_LAYER = 5


def arrow(name, caption, right, row, method):
    # A page button at the screen's edge below the row (the row's places end
    # some 255 units under the middle), so it hides none of them; a thumb wide
    # and high (9 mm on a phone).
    side = 1 if right else 0
    return {"name": name, "layer": UI_LAYER, "active": False, "behaviours": [
        {"type": "RectTransform", "fields": {"anchorMin": [side, 0.5], "anchorMax": [side, 0.5], "pivot": [side, 0.5],
                                             "anchoredPosition": [0, -350], "sizeDelta": [150, 150]}},
        {"type": "UIImage", "fields": {"color": [0.13, 0.12, 0.27, 0.8]}},
        {"type": "Button", "fields": {"onClick": [{"target": row, "method": method}]}}],
        "children": [{"name": "Caption", "layer": UI_LAYER, "behaviours": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
            {"type": "UIText", "fields": {"text": caption, "fontSize": 110, "alignment": 4, "color": [1, 1, 1, 1],
                                          "raycastTarget": False}}]}]}


def gallery_arrows():
    # Next (ScrollLeft) on the right edge brings the far places in; back on the left.
    row, erow = "Selection/Egg Gallery/Egg Row", "Selection/Element Gallery/Element Row"
    name = "Gallery Arrows"
    return {"name": name, "layer": UI_LAYER, "behaviours": [
        {"type": "Canvas", "fields": {"sortOrder": 15, "maxAspect": 0.75}}, {"type": "GraphicRaycaster"},
        {"type": "GalleryArrows", "fields": {
            "eggRow": row, "elementRow": erow, "eggNext": name + "/Egg Next", "eggBack": name + "/Egg Back",
            "elementNext": name + "/Element Next", "elementBack": name + "/Element Back"}}],
        "children": [arrow("Egg Next", ">", True, row, "ScrollLeft"), arrow("Egg Back", "<", False, row, "ScrollRight"),
                     arrow("Element Next", ">", True, erow, "ScrollLeft"),
                     arrow("Element Back", "<", False, erow, "ScrollRight")]}


def main():
    for i, p in enumerate(PALETTES):
        write(f"egg_{p[0]}.json", egg(i))
        write(f"hatchling_{p[0]}.json", hatchling(i))
    for i, s in enumerate(SKILLS):
        write(f"element_{s}.json", element(i))
    write("lock.json", lock())

    with open(SCENE) as f:
        scene = json.load(f)
    objs = [o for o in scene["objects"] if o.get("name") not in ("Selection", "Gallery Arrows")]
    for o in objs:
        if o.get("name") == "Main Camera":
            o["transform"]["position"], o["transform"]["rotation"] = EGG_CAMERA
        if o.get("name") == "ElementScreen":
            o["behaviours"] = [{"type": "ElementScreen", "fields": {
                "dragonModel": [f"Selection/Hatchlings/Hatchling {i}" for i in range(6)],
                "eggModel": "Selection/Final Egg",
                "crackEffects": "Selection/Crack Effects"}}]
    objs.append(selection_objects())
    objs.append(gallery_arrows())
    scene["objects"] = objs
    with open(SCENE, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
