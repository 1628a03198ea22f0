#!/usr/bin/env python3
"""Makes the player's dragon: one model per egg and the first-person mouth.

Writes assets/templates/dragon.json (the six dragon models in the eggs'
palettes, each with its body, wings, eyes and animator; the mouth with its
jaws, flesh tongue, robot part and the breath effects), the controllers in
assets/anim/ (the models' flight, landing and finish; the jaws' shake; the
tongue's wiggle), the robot tongue's emitter materials, and the robot
overlay canvas of assets/scenes/game.json. Run from anywhere; the output is
the same on every run.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "selection"))
from selection_art import PALETTES  # noqa: E402  the eggs' palettes, in eggId order

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
ASSETS = os.path.join(ROOT, "assets")
SCENE = os.path.join(ASSETS, "scenes", "game.json")

# Where the first-person camera sits in the dragon (the game scene's
# "First Person Anchor"); the mouth is built around it.
MOUTH_AT = [0, 2.1, 3.8]
# The breath leaves the mouth at the front of the lower jaw and turns with it,
# so it goes where the player aims.
BREATH_AT = [0, -0.75, 2.6]
BREATH = [("fire", "Fire Breath"), ("acid", "Acid Spray"), ("ice", "Ice Breath"), ("electricity", "Electric Shock"),
          ("teeth", "Teeth Throw"), ("stone_gaze", "Stone Gaze"), ("magic", "Magic Cast"), ("laser", "Laser Beam"),
          ("sonic", "Sonic Blast")]
BREATH_FIELDS = ["fireBreathEffects", "acidBreathEffects", "iceBreathEffects", "electricityEffects", "teethEffect",
                 "stoneBreathEffects", "magicEffects", "laserEffect", "sonicEffect"]

ROBOT_SLOTS = 8  # the emitter is the last slot
EMITTER = {"electric": [0.45, 0.9, 1.0, 1], "laser": [1.0, 0.2, 0.25, 1]}


def r3(v):
    return [r3(x) if isinstance(x, (list, tuple)) else round(x, 4) for x in v]


def part(shape, color, **kw):
    p = {"shape": shape, "color": color}
    for k, v in kw.items():
        p[k] = r3(v) if isinstance(v, (list, tuple)) else v
    return p


def shade(hex_colour, k):
    """The colour scaled by k (k < 1 darker, > 1 lighter, capped at white)."""
    c = [int(hex_colour[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{min(255, int(round(x * k))):02x}" for x in c)


def write_json(path, obj, indent=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(obj, f, indent=indent)
        f.write("\n")


# ---- the dragon models ----

BONE = "#f4e1b8"


def horns(style, mark):
    """Each palette has its own head dress, so the six read apart in flight."""
    swept = [part("cone", BONE, radius=0.14, height=0.7, position=[s * 0.3, 2.0, 2.0], rotation=[-35, 0, s * 15],
                  segments=6) for s in (1, -1)]
    if style == "ember":
        return swept
    if style == "moss":  # leafy frills behind the cheeks
        return swept + [part("cone", mark, radius=0.22, height=0.6, position=[s * 0.55, 1.6, 2.0],
                             rotation=[-70, 0, s * 60], scale=[1, 1, 0.25], segments=5) for s in (1, -1)]
    if style == "frost":  # a crown of ice spikes
        return swept + [part("cone", mark, radius=0.07, height=0.45, position=[x, 1.95, 2.45 - abs(x) * 0.5],
                             rotation=[-15, 0, -x * 40], segments=5) for x in (-0.3, -0.15, 0, 0.15, 0.3)]
    if style == "storm":  # a jagged crest
        return swept + [part("box", mark, size=[0.06, 0.35, 0.3], position=[0, 2.0 - k * 0.12, 2.2 - k * 0.32],
                             rotation=[20 + k * 15, 0, 18 if k % 2 else -18]) for k in range(4)]
    if style == "sand":  # short thick horns and a nose horn
        return [part("cone", BONE, radius=0.2, height=0.45, position=[s * 0.3, 1.95, 2.1], rotation=[-50, 0, s * 25],
                     segments=6) for s in (1, -1)] + [
            part("cone", BONE, radius=0.1, height=0.35, position=[0, 1.95, 2.85], rotation=[-20, 0, 0], segments=6)]
    # obsidian: long back-swept horns, two pairs
    return [part("cone", BONE, radius=0.12, height=0.95, position=[s * 0.32, 2.0, 1.9], rotation=[-60, 0, s * 12],
                 segments=6) for s in (1, -1)] + [
        part("cone", mark, radius=0.08, height=0.55, position=[s * 0.45, 1.8, 1.95], rotation=[-70, 0, s * 40],
             segments=5) for s in (1, -1)]


def body_parts(name, shell, mark, belly):
    skin, dark = shell, shade(shell, 0.7)
    parts = [
        part("capsule", skin, radius=0.9, height=3.2, rotation=[90, 0, 0], segments=14),
        part("capsule", belly, radius=0.65, height=2.4, position=[0, -0.25, 0.2], rotation=[90, 0, 0], segments=12),
        # neck and wedge head with its snout
        part("capsule", skin, radius=0.45, height=1.6, position=[0, 0.9, 1.6], rotation=[40, 0, 0], segments=10),
        part("box", skin, size=[0.95, 0.7, 1.3], position=[0, 1.55, 2.35], rotation=[10, 0, 0]),
        part("box", belly, size=[0.85, 0.28, 1.0], position=[0, 1.15, 2.55], rotation=[18, 0, 0]),
        part("sphere", dark, radius=0.06, position=[0.2, 1.62, 3.0], segments=6),
        part("sphere", dark, radius=0.06, position=[-0.2, 1.62, 3.0], segments=6),
    ]
    parts += horns(name, mark)
    # legs
    for x in (0.55, -0.55):
        for z in (0.8, -0.8):
            parts.append(part("capsule", skin, radius=0.22, height=1.4, position=[x, -0.95, z], segments=8))
            parts.append(part("cone", BONE, radius=0.1, height=0.22, position=[x, -1.62, z + 0.18],
                              rotation=[90, 0, 0], segments=5))
    # tail of tapering segments curling to one side, and its spade
    for k, rad in enumerate((0.5, 0.42, 0.34, 0.26, 0.18)):
        colour = skin if k % 2 == 0 else dark
        parts.append(part("sphere", colour, radius=rad, position=[0.045 * k * k, -0.1 + 0.05 * k, -1.7 - 0.75 * k],
                          segments=10))
    parts.append(part("cone", mark, radius=0.3, height=0.8, position=[0.35, 0.15, -5.6], rotation=[-90, 0, 0],
                      scale=[1, 1, 0.35], segments=6))
    # spines down the back in the markings' colour
    for k in range(5):
        parts.append(part("cone", mark, radius=0.17 - 0.02 * k, height=0.45 - 0.04 * k,
                          position=[0.02 * k * k, 0.95 - 0.03 * k - (0.25 if k == 4 else 0), 1.0 - 0.75 * k],
                          rotation=[-20, 0, 0], segments=5))
    return parts


WING_OUTLINE = [[0, 0, 0], [1.0, 0.7, 0], [2.1, 1.3, 0], [2.6, 1.5, 0], [2.3, 0.8, 0], [1.9, 0.35, 0], [1.4, 0.2, 0],
                [1.0, -0.15, 0], [0.5, -0.25, 0]]
WING_REST = 25  # degrees of roll at rest, wing tips raised


def wing(side, shell, mark):
    """A membrane on its arm bone and two finger bones; side +1 is the right wing."""
    membrane = shade(shell, 0.62)
    parts = [
        part("extrude", membrane, points=WING_OUTLINE, size=[1, 1, 0.06]),
        # the arm along the leading edge, then fingers out to the trailing points
        part("cylinder", mark, radius=0.07, radiusTop=0.04, height=3.0, position=[1.3, 0.75, 0], rotation=[0, 0, -60],
             segments=6),
        part("cylinder", mark, radius=0.04, radiusTop=0.02, height=0.97, position=[2.0, 0.825, 0], rotation=[0, 0, 168],
             segments=5),
        part("cylinder", mark, radius=0.04, radiusTop=0.02, height=1.82, position=[1.55, 0.575, 0],
             rotation=[0, 0, 143], segments=5),
        part("cone", BONE, radius=0.06, height=0.25, position=[2.7, 1.57, 0], rotation=[0, 0, -60], segments=5),
    ]
    rot = [0, -25, WING_REST] if side > 0 else [0, 205, -WING_REST]
    return {"name": "Wing R" if side > 0 else "Wing L",
            "transform": {"position": r3([side * 0.55, 0.7, 0.4]), "rotation": rot},
            "behaviours": [{"type": "MeshRenderer", "fields": {"parts": parts, "materials": ["shader:Lit Outline"],
                                                               "flat": True}}]}


def eyes(name, mark):
    # Glossy whites with a dark slit; the obsidian dragon's glow in its
    # markings' colour.
    white = "#ffffff" if name != "obsidian" else mark
    pupil = "#1b1b1b" if name != "obsidian" else "#fff4ff"
    parts = []
    for s in (1, -1):
        parts.append(part("sphere", white, radius=0.16, position=[s * 0.42, 1.7, 2.75], segments=10))
        parts.append(part("sphere", pupil, radius=0.09, position=[s * 0.5, 1.72, 2.85], scale=[0.6, 1.2, 1],
                          segments=8))
    return {"name": "Eyes", "behaviours": [{"type": "MeshRenderer", "fields": {
        "parts": parts, "materials": ["materials/dragon_eye.json"], "flat": False}}]}


def model(i):
    name, shell, mark, belly = PALETTES[i]
    body = {"name": "Body", "behaviours": [{"type": "MeshRenderer", "fields": {
        "parts": body_parts(name, shell, mark, belly), "materials": ["shader:Lit Outline"], "flat": True,
        "swell": 0.25}}],
        "children": [wing(1, shell, mark), wing(-1, shell, mark), eyes(name, mark)]}
    o = {"name": name.capitalize(), "behaviours": [{"type": "Animator", "fields": {
        "controller": "anim/dragon.controller.json"}}], "children": [body]}
    # Model 0 until an egg chooses: one dragon flies.
    if i != 0:
        o["active"] = False
    return o


def wing_track(side, keys):
    rot = (lambda z: [0, -25, z]) if side > 0 else (lambda z: [0, 205, -z])
    return {"path": "Body/Wing R" if side > 0 else "Body/Wing L", "type": "rotation", "interpolation": "smooth",
            "keys": [[t, rot(z)] for t, z in keys]}


def flaps(period, length, up, down):
    keys, t = [], 0.0
    while t < length - 1e-6:
        keys += [[round(t, 4), up], [round(t + period / 2, 4), down]]
        t += period
    keys.append([round(length, 4), up])
    return keys


def state(name, length, loop, body_tracks, wing_keys):
    clip = {"length": length}
    if loop:
        clip["loop"] = True
    clip["tracks"] = body_tracks + [wing_track(1, wing_keys), wing_track(-1, wing_keys)]
    return {"name": name, "clip": clip}


def body_track(kind, keys):
    return {"path": "Body", "type": kind, "interpolation": "smooth", "keys": keys}


def dragon_controller():
    return {
        "parameters": [{"name": n, "type": "trigger"} for n in ("FlyToPosition", "TakeOff", "Land", "Final", "Dive")],
        "defaultState": "Hover",
        "states": [
            state("Hover", 2, True, [body_track("position", [[0, [0, 0, 0]], [1, [0, 0.35, 0]], [2, [0, 0, 0]]]),
                                     body_track("rotation", [[0, [0, 0, 0]], [1, [-4, 0, 0]], [2, [0, 0, 0]]])],
                  flaps(1.0, 2, 35, -20)),
            state("Glide", 1.6, True, [body_track("rotation", [[0, [8, 0, -6]], [0.8, [8, 0, 6]], [1.6, [8, 0, -6]]]),
                                       body_track("position", [[0, [0, 0, 0]], [0.8, [0, 0.6, 0]], [1.6, [0, 0, 0]]])],
                  [[0, 12], [0.8, 2], [1.6, 12]]),
            state("Rise", 1, True, [body_track("rotation", [[0, [-20, 0, 0]], [0.5, [-28, 0, 0]], [1, [-20, 0, 0]]]),
                                    body_track("position", [[0, [0, 0, 0]], [0.5, [0, 0.8, 0]], [1, [0, 0, 0]]])],
                  flaps(0.5, 1, 45, -30)),
            state("Touchdown", 0.6, False, [body_track("rotation", [[0, [10, 0, 0]], [0.3, [-6, 0, 0]], [0.6, [0, 0, 0]]]),
                                            body_track("position", [[0, [0, 0.5, 0]], [0.3, [0, -0.3, 0]], [0.6, [0, 0, 0]]])],
                  [[0, 40], [0.3, -15], [0.6, WING_REST]]),
            state("Climb", 1, True, [body_track("rotation", [[0, [-45, 0, 0]], [0.5, [-50, 0, 8]], [1, [-45, 0, 0]]])],
                  flaps(0.5, 1, 45, -30)),
            state("Plunge", 0.8, False, [body_track("rotation", [[0, [0, 0, 0]], [0.4, [55, 0, 0]], [0.8, [0, 0, 0]]])],
                  [[0, WING_REST], [0.4, 65], [0.8, WING_REST]]),
        ],
        "transitions": [
            {"from": "any", "to": "Glide", "conditions": [{"param": "FlyToPosition"}], "duration": 0.25},
            {"from": "any", "to": "Rise", "conditions": [{"param": "TakeOff"}], "duration": 0.2},
            {"from": "any", "to": "Touchdown", "conditions": [{"param": "Land"}], "duration": 0.15},
            {"from": "any", "to": "Climb", "conditions": [{"param": "Final"}], "duration": 0.3},
            {"from": "any", "to": "Plunge", "conditions": [{"param": "Dive"}], "duration": 0.1},
            {"from": "Touchdown", "to": "Hover", "exitTime": 1, "duration": 0.2},
            {"from": "Plunge", "to": "Hover", "exitTime": 1, "duration": 0.2},
        ],
    }


# ---- the first-person mouth (in the camera's frame: +z ahead, +y up) ----

GUM, PALATE, TOOTH = "#b23a4a", "#6e1f2c", "#fbf4e4"
# The jaws frame the view: the upper one's front teeth hang from the top
# edge, the lower jaw with the mouth part fills the bottom fifth; the aim at
# the centre stays clear.
UPPER_JAW_AT = [0, 1.38, 1.7]
LOWER_JAW_AT = [0, -1.08, 1.7]
TONGUE_FINAL, TONGUE_BACK = [0, -1.12, 1.7], [0, -1.8, 0.8]
ROBOT_FINAL, ROBOT_BACK = [0, -1.02, 1.75], [0, -1.8, 0.8]
ROBOT_SCALE = 0.75


def jaw_parts(up):
    """A U of jaw bone lined with gum and teeth; `up` is +1 for the lower jaw
    (teeth point up), -1 for the upper."""
    parts = []
    for s in (1, -1):
        parts.append(part("box", PALATE, size=[0.26, 0.26, 1.7], position=[s * 0.44, -up * 0.08, -0.05],
                          rotation=[0, -s * 10, 0]))
        parts.append(part("box", GUM, size=[0.2, 0.08, 1.6], position=[s * 0.43, up * 0.07, -0.05],
                          rotation=[0, -s * 10, 0]))
        for k in range(5):
            z = -0.6 + k * 0.3
            x = s * (0.43 - (z + 0.05) * 0.17)
            parts.append(part("cone", TOOTH, radius=0.055, height=0.2 if k < 4 else 0.28,
                              position=[x, up * 0.2, z], rotation=[0 if up > 0 else 180, 0, 0], segments=5))
    # the front of the jaw with its fangs
    parts.append(part("box", PALATE, size=[0.95, 0.26, 0.26], position=[0, -up * 0.08, 0.86]))
    parts.append(part("box", GUM, size=[0.85, 0.08, 0.2], position=[0, up * 0.07, 0.84]))
    for x in (-0.3, -0.1, 0.1, 0.3):
        parts.append(part("cone", TOOTH, radius=0.06, height=0.24 if abs(x) > 0.2 else 0.18, position=[x, up * 0.2, 0.86],
                          rotation=[0 if up > 0 else 180, 0, 0], segments=5))
    return parts


def jaw(name, at, up, controller):
    return {"name": name, "transform": {"position": r3(at)}, "behaviours": [
        {"type": "MeshRenderer", "fields": {"parts": jaw_parts(up), "materials": ["shader:Lit"], "flat": True}},
        {"type": "Animator", "fields": {"controller": controller}}]}


def jaw_controller(at, up):
    """Still until "Fire"; then the jaw chatters, opening away from the other."""
    rest = r3(at)
    a = r3([at[0], at[1] - up * 0.05, at[2]])
    b = r3([at[0] + 0.015, at[1] - up * 0.015, at[2] - 0.02])
    return {
        "parameters": [{"name": "Fire", "type": "bool", "default": False}],
        "defaultState": "Still",
        "states": [
            {"name": "Still", "clip": {"length": 1, "loop": True, "tracks": [
                {"type": "position", "keys": [[0, rest], [1, rest]]},
                {"type": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 0, 0]]]}]}},
            {"name": "Shake", "clip": {"length": 0.16, "loop": True, "tracks": [
                {"type": "position", "keys": [[0, rest], [0.04, a], [0.08, b], [0.12, a], [0.16, rest]]},
                {"type": "rotation", "keys": [[0, [0, 0, 0]], [0.04, [up * 4, 0, 1.5]], [0.12, [up * 4, 0, -1.5]],
                                              [0.16, [0, 0, 0]]]}]}},
        ],
        "transitions": [
            {"from": "Still", "to": "Shake", "conditions": [{"param": "Fire", "is": True}], "duration": 0.05},
            {"from": "Shake", "to": "Still", "conditions": [{"param": "Fire", "is": False}], "duration": 0.1},
        ],
    }


def tongue_controller():
    return {"parameters": [], "defaultState": "Wiggle", "states": [
        {"name": "Wiggle", "clip": {"length": 1.8, "loop": True, "tracks": [
            {"path": "Mesh", "type": "rotation", "interpolation": "smooth",
             "keys": [[0, [0, -4, 0]], [0.9, [-5, 4, 0]], [1.8, [0, -4, 0]]]}]}}], "transitions": []}


def tongue():
    pink, deep = "#e3697c", "#b8465a"
    parts = [part("capsule", pink, radius=0.22, height=1.5, rotation=[90, 0, 0], scale=[1.25, 0.4, 1], segments=12),
             part("box", deep, size=[0.03, 0.02, 1.0], position=[0, 0.09, 0.1]),
             part("sphere", pink, radius=0.14, position=[0.09, 0.0, 0.68], scale=[1, 0.45, 1], segments=8),
             part("sphere", pink, radius=0.14, position=[-0.09, 0.0, 0.68], scale=[1, 0.45, 1], segments=8)]
    return {"name": "Tongue", "transform": {"position": r3(TONGUE_FINAL)},
            "behaviours": [{"type": "Animator", "fields": {"controller": "anim/dragon_tongue.controller.json"}}],
            "children": [{"name": "Mesh", "behaviours": [{"type": "MeshRenderer", "fields": {
                "parts": parts, "materials": ["shader:Lit"], "flat": False}}]}]}


def robot_parts():
    steel, joint, piston, brass, cable, vent, trim = ("#9aa4b0", "#3b4049", "#cfd4dc", "#e0b13a", "#2f79b5",
                                                        "#1d2126", "#f4f6f8")
    p = [
        # 0: the steel arm in three segments
        part("cylinder", steel, radius=0.16, radiusTop=0.13, height=0.55, position=[0, 0, -0.5], rotation=[90, 0, 0],
             segments=10, slot=0),
        part("cylinder", steel, radius=0.13, radiusTop=0.11, height=0.5, position=[0, 0.02, 0.05], rotation=[88, 0, 0],
             segments=10, slot=0),
        part("box", steel, size=[0.34, 0.2, 0.34], position=[0, 0.04, 0.5], slot=0),
        # 1: joint rings between the segments
        part("cylinder", joint, radius=0.17, height=0.07, position=[0, 0, -0.22], rotation=[90, 0, 0], segments=10,
             slot=1),
        part("cylinder", joint, radius=0.15, height=0.07, position=[0, 0.02, 0.3], rotation=[90, 0, 0], segments=10,
             slot=1),
        # 2: pistons along the sides
        part("cylinder", piston, radius=0.03, height=0.8, position=[0.19, 0.03, -0.05], rotation=[90, 0, 0],
             segments=6, slot=2),
        part("cylinder", piston, radius=0.03, height=0.8, position=[-0.19, 0.03, -0.05], rotation=[90, 0, 0],
             segments=6, slot=2),
        # 3: brass bolts on the head
        part("sphere", brass, radius=0.035, position=[0.13, 0.15, 0.4], segments=6, slot=3),
        part("sphere", brass, radius=0.035, position=[-0.13, 0.15, 0.4], segments=6, slot=3),
        part("sphere", brass, radius=0.035, position=[0.13, 0.15, 0.6], segments=6, slot=3),
        part("sphere", brass, radius=0.035, position=[-0.13, 0.15, 0.6], segments=6, slot=3),
        # 4: cables feeding the emitter
        part("cylinder", cable, radius=0.025, height=0.9, position=[0.09, 0.14, -0.1], rotation=[95, 0, 0],
             segments=6, slot=4),
        part("cylinder", cable, radius=0.025, height=0.9, position=[-0.09, 0.14, -0.1], rotation=[95, 0, 0],
             segments=6, slot=4),
        # 5: cooling vents
        part("box", vent, size=[0.22, 0.02, 0.04], position=[0, 0.15, 0.47], slot=5),
        part("box", vent, size=[0.22, 0.02, 0.04], position=[0, 0.15, 0.53], slot=5),
        # 6: white trim on the head
        part("box", trim, size=[0.36, 0.04, 0.05], position=[0, 0.04, 0.68], slot=6),
        # 7: the emitter, lit by the skill's material
        part("cylinder", "#ffffff", radius=0.1, radiusTop=0.13, height=0.12, position=[0, 0.04, 0.76],
             rotation=[90, 0, 0], segments=12, slot=7),
        part("sphere", "#ffffff", radius=0.08, position=[0, 0.04, 0.83], segments=10, slot=7),
        part("box", "#ffffff", size=[0.04, 0.015, 0.5], position=[0, 0.16, 0.0], slot=7),
    ]
    return p


def robot():
    return {"name": "Robot", "transform": {"position": r3(ROBOT_FINAL), "scale": [ROBOT_SCALE] * 3}, "children": [
        {"name": "Tongue", "behaviours": [
            {"type": "MeshRenderer", "fields": {
                "parts": robot_parts(), "flat": True,
                "materials": ["shader:Lit"] * (ROBOT_SLOTS - 1) + ["materials/robot_electric.json"]}},
            {"type": "RobotTongueSMR", "fields": {
                "skinnedMeshRenderer": "Dragon/Mouth/Robot/Tongue",
                "electric": "materials/robot_electric.json",
                "laser": "materials/robot_laser.json"}}]}]}


def anchor(name, at):
    return {"name": name, "transform": {"position": r3(at)}}


def mouth():
    return {"name": "Mouth", "transform": {"position": MOUTH_AT}, "behaviours": [{"type": "DragonMouth"}],
            "children": [jaw("Upper Jaw", UPPER_JAW_AT, -1, "anim/dragon_jaw_upper.controller.json"),
                         jaw("Lower Jaw", LOWER_JAW_AT, 1, "anim/dragon_jaw_lower.controller.json"),
                         tongue(), robot(),
                         anchor("Tongue Final", TONGUE_FINAL), anchor("Tongue Back", TONGUE_BACK),
                         anchor("Robot Final", ROBOT_FINAL), anchor("Robot Back", ROBOT_BACK),
                         {"name": "Breath", "transform": {"position": BREATH_AT},
                          "children": [{"template": f"templates/breath/{f}.json", "name": n} for f, n in BREATH]}]}


def dragon_template():
    names = [p[0].capitalize() for p in PALETTES]
    m = "Dragon/Models/"
    fields = {
        "dragon": [m + n for n in names],
        "dragonModel": [m + n + "/Body" for n in names],
        "dragonEyes": [m + n + "/Body/Eyes" for n in names],
        "jawMeshes": ["Dragon/Mouth/Upper Jaw", "Dragon/Mouth/Lower Jaw"],
        "upperJawAnimator": "Dragon/Mouth/Upper Jaw",
        "lowerJawAnimator": "Dragon/Mouth/Lower Jaw",
        "tongueMesh": "Dragon/Mouth/Tongue/Mesh",
        "tongueAnimator": "Dragon/Mouth/Tongue",
        "robotTongue": "Dragon/Mouth/Robot/Tongue",
        "robotTongueSmr": "Dragon/Mouth/Robot/Tongue",
        "tongueModel": "Dragon/Mouth/Tongue",
        "robotModel": "Dragon/Mouth/Robot",
        "tongueFinalPos": "Dragon/Mouth/Tongue Final",
        "tongueBackPos": "Dragon/Mouth/Tongue Back",
        "robotFinalPos": "Dragon/Mouth/Robot Final",
        "robotBackPos": "Dragon/Mouth/Robot Back",
        "splineFollower": "Dragon",
    }
    for f, (_, name) in zip(BREATH_FIELDS, BREATH):
        fields[f] = "Dragon/Mouth/Breath/" + name
    return {"objects": [{
        "name": "Dragon", "tag": "Player",
        "behaviours": [
            {"type": "Player", "fields": fields},
            {"type": "SplineFollower", "fields": {"speed": 30, "onEnd": {"method": "LandAtFirstWaypoint"}}}],
        "children": [
            {"name": "Models", "children": [model(i) for i in range(len(PALETTES))]},
            mouth(),
        ]}]}


# ---- the robot overlay: a visor frame drawn over the view ----

VISOR = [0.45, 0.95, 1.0, 0.85]


def rect(name, anchor_at, pivot, pos, size, colour):
    return {"name": name, "layer": 5, "behaviours": [
        {"type": "RectTransform", "fields": {"anchorMin": anchor_at, "anchorMax": anchor_at, "pivot": pivot,
                                             "anchoredPosition": pos, "sizeDelta": size}},
        {"type": "UIImage", "fields": {"color": colour, "raycastTarget": False}}]}


def robot_overlay():
    kids = []
    m, arm, w = 70, 150, 12
    for ax, ay, sx, sy in ((0, 0, 1, 1), (1, 0, -1, 1), (0, 1, 1, -1), (1, 1, -1, -1)):
        corner = f"{'Top' if ay else 'Bottom'} {'Right' if ax else 'Left'}"
        kids.append(rect(f"{corner} H", [ax, ay], [ax, ay], [sx * m, sy * m], [arm, w], VISOR))
        kids.append(rect(f"{corner} V", [ax, ay], [ax, ay], [sx * m, sy * m], [w, arm], VISOR))
    # the reticle: four ticks around the aim, clear in the middle
    for name, pos, size in (("Tick Up", [0, 46], [8, 40]), ("Tick Down", [0, -46], [8, 40]),
                            ("Tick Left", [-46, 0], [40, 8]), ("Tick Right", [46, 0], [40, 8])):
        kids.append(rect(name, [0.5, 0.5], [0.5, 0.5], pos, size, VISOR))
    for k, y in enumerate((0.32, 0.68)):
        kids.append(rect(f"Scan {k + 1}", [0.5, y], [0.5, 0.5], [0, 0], [820, 4], [0.45, 0.95, 1.0, 0.3]))
    kids.append({"name": "Label", "layer": 5, "behaviours": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
                                             "anchoredPosition": [0, 150], "sizeDelta": [600, 70]}},
        {"type": "UIText", "fields": {"text": "ROBO-JAW ONLINE", "fontSize": 44, "alignment": 4, "color": VISOR,
                                      "raycastTarget": False}},
        {"type": "Shadow", "fields": {"effectColor": [0.02, 0.05, 0.1, 0.8], "effectDistance": [3, -4]}}]})
    return {"name": "Robot Overlay", "layer": 5, "active": False,
            "behaviours": [{"type": "Canvas", "fields": {"sortOrder": 5, "maxAspect": 0.75}}], "children": kids}


def materials():
    write_json(os.path.join(ASSETS, "materials", "dragon_eye.json"),
               {"shader": "Lit", "floats": {"_UseSpecular": 1}}, indent=1)
    for skill, colour in EMITTER.items():
        write_json(os.path.join(ASSETS, "materials", f"robot_{skill}.json"),
                   {"shader": "Unlit", "name": f"Robot {skill.capitalize()}", "color": colour}, indent=1)


def dragon_sheet():
    """A contact sheet of the six dragons hovering, for looking at them:
    wyrm --scene dragon_sheet --size 1080x1080 --frames 45 --screenshot F."""
    objs = [{"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 1.5, -24], "rotation": [4, 0, 0]},
             "behaviours": [{"type": "Camera", "fields": {"fieldOfView": 60, "nearClipPlane": 0.3,
                                                           "farClipPlane": 200}}]}]
    for i in range(len(PALETTES)):
        m = model(i)
        m.pop("active", None)
        m["transform"] = {"position": [(i % 3 - 1) * 8.0, 4.5 - (i // 3) * 8.0, 0], "rotation": [10, 215, 0]}
        objs.append(m)
    return {"settings": {"render": {"fog": {"enabled": False, "color": [0.55, 0.75, 0.95, 1]},
                                    "light": {"direction": [-0.3, -0.6, 0.75]}}}, "objects": objs}


def main():
    write_json(os.path.join(ASSETS, "templates", "dragon.json"), dragon_template())
    write_json(os.path.join(ASSETS, "scenes", "dragon_sheet.json"), dragon_sheet())
    write_json(os.path.join(ASSETS, "anim", "dragon.controller.json"), dragon_controller())
    write_json(os.path.join(ASSETS, "anim", "dragon_jaw_upper.controller.json"), jaw_controller(UPPER_JAW_AT, -1))
    write_json(os.path.join(ASSETS, "anim", "dragon_jaw_lower.controller.json"), jaw_controller(LOWER_JAW_AT, 1))
    write_json(os.path.join(ASSETS, "anim", "dragon_tongue.controller.json"), tongue_controller())
    materials()

    with open(SCENE) as f:
        scene = json.load(f)
    # The overlay stands right after the dragon, so the other generators'
    # rewrites of the scene keep the order.
    objs = []
    for o in scene["objects"]:
        if o.get("name") == "Robot Overlay":
            continue
        objs.append(o)
        if o.get("template") == "templates/dragon.json":
            o.setdefault("fields", {}).setdefault("Player", {})["robotCanvas"] = "Robot Overlay"
            objs.append(robot_overlay())
    scene["objects"] = objs
    write_json(SCENE, scene)


if __name__ == "__main__":
    main()
