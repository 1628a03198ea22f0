#!/usr/bin/env python3
# Writes assets/templates/ui/hud.json: the game scene's HUD canvas with its
# four screens, level bar, health bar, skill row, tap prompt and buttons.
# Layout in canvas units of the 1080x1920 portrait reference.
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, 'assets/templates/ui/hud.json')
UI_LAYER = 5
R = 'UIManager'
SAFE = R + '/Safe'
START = SAFE + '/Start Screen'
GAME = SAFE + '/Game Screen'
FAIL = SAFE + '/Fail Screen'
SUCCESS = SAFE + '/Success Screen'
BAR = START + '/Level Bar'
ROW = GAME + '/Skill Row'
HEALTH = GAME + '/Health Bar'

INK = [0.05, 0.04, 0.12, 0.75]   # text shadow
PANEL = [0.13, 0.12, 0.27, 0.94]


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=False, inset=0):
    if stretch:
        return {'type': 'RectTransform', 'fields': {'anchorMin': [0, 0], 'anchorMax': [1, 1],
                                                    'sizeDelta': [-2 * inset, -2 * inset]}}
    return {'type': 'RectTransform', 'fields': {'anchorMin': list(anchor), 'anchorMax': list(anchor),
                                                'pivot': list(pivot or anchor), 'anchoredPosition': list(pos),
                                                'sizeDelta': list(size)}}


def image(sprite=None, color=(1, 1, 1, 1), sliced=False, hit=True, **extra):
    f = {'color': list(color)}
    if sprite:
        f['sprite'] = 'hud/' + sprite
    if sliced:
        f['type'] = 1
    if not hit:
        f['raycastTarget'] = False
    f.update(extra)
    return {'type': 'UIImage', 'fields': f}


def text(s, size, align=4, color=(1, 1, 1, 1)):
    return [{'type': 'UIText', 'fields': {'text': s, 'fontSize': size, 'alignment': align, 'color': list(color),
                                          'raycastTarget': False}},
            {'type': 'Shadow', 'fields': {'effectColor': INK, 'effectDistance': [5, -6]}}]


def obj(name, behaviours, children=(), active=True):
    o = {'name': name, 'layer': UI_LAYER, 'behaviours': behaviours}
    if not active:
        o['active'] = False
    if children:
        o['children'] = list(children)
    return o


def label(name, s, font_size, **r):
    return obj(name, [rect(**r)] + text(s, font_size))


def big_button(name, caption, color, method, pos, active=True):
    return obj(name, [rect(anchor=(0.5, 0), pos=pos, size=(600, 190), pivot=(0.5, 0)),
                      image('button', color, sliced=True),
                      {'type': 'Button', 'fields': {'onClick': [{'target': R, 'method': method}]}}],
               [label('Caption', caption, 88, stretch=True)], active)


def level_bar():
    pills = [obj('Pill %d' % (i + 1), [rect(pos=(-256 + 128 * i, 0), size=(104, 44)),
                                       image('pill', (0.69, 0.93, 0.95, 1), sliced=True, hit=False)])
             for i in range(5)]
    return obj('Level Bar', [rect(anchor=(0.5, 1), pos=(0, -40), size=(960, 270)),
                             image('panel', (0.1, 0.1, 0.24, 0.78), sliced=True, hit=False)], [
        label('Level Label', 'LEVEL', 60, anchor=(0.5, 1), pivot=(1, 1), pos=(-20, -26), size=(320, 90)),
        obj('Level No', [rect(anchor=(0.5, 1), pivot=(0, 1), pos=(0, -20), size=(260, 100))] + text('1', 84, align=3)),
        obj('Pills', [rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-80, 44), size=(640, 64))], pills),
        obj('Boss Frame', [rect(anchor=(1, 0), pivot=(1, 0), pos=(-24, 20), size=(170, 170)),
                           image('slot', (1, 0.8, 0.3, 1), hit=False)], [
            obj('Boss', [rect(stretch=True, inset=10), image('boss1', hit=False)])]),
    ])


def skill_row():
    # Slots 0 and 2 on the left edge pop out to the right; 1 and 3 on the
    # right edge pop out to the left. Each sends the other three back.
    places = [((0, 0), (48, 330), True), ((1, 0), (-48, 330), False),
              ((0, 0), (48, 560), True), ((1, 0), (-48, 560), False)]
    names = ['Skill %d' % (i + 1) for i in range(4)]
    buttons = []
    for i, (anchor, pos, odd) in enumerate(places):
        path = ROW + '/' + names[i]
        buttons.append(obj(names[i], [
            rect(anchor=anchor, pivot=anchor, pos=pos, size=(200, 200)),
            image('slot'),
            {'type': 'Shadow', 'enabled': False,
             'fields': {'effectColor': [1, 0.85, 0.25, 0.95], 'effectDistance': [0, -12]}},
            {'type': 'Button', 'fields': {'onClick': [{'target': path, 'method': 'SetSelectedSkill', 'int': 1}]}},
            {'type': 'SkillButton', 'fields': {'odd': odd, 'uiShadow': path,
                                               'skillButtons': [ROW + '/' + n for n in names if n != names[i]]}},
        ]))
    return obj('Skill Row', [rect(stretch=True)], buttons)


def health_bar():
    clear = (1, 1, 1, 0)
    return obj('Health Bar', [rect(anchor=(0, 1), pivot=(0, 1), pos=(40, -44), size=(660, 130))], [
        obj('Frame', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(80, 0), size=(560, 70)),
                      image('bar_frame', clear, hit=False)]),
        obj('Fill', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(88, 0), size=(544, 54)),
                     image('bar', clear, hit=False, type=2, fillMethod=0, fillOrigin=3)]),
        obj('Icon', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(0, 0), size=(140, 140)),
                     image('heart', clear, hit=False)]),
    ])


def tap_prompt():
    return obj('Tap To Start', [rect(stretch=True)], [
        label('Prompt', 'HOLD TO BREATHE\nDRAG TO AIM', 72, pos=(0, 330), size=(1000, 240)),
        obj('Hand Path', [rect(pos=(0, -60), size=(0, 0))], [
            obj('Hand', [rect(size=(210, 210), pivot=(0.4, 0.9)), image('glove', hit=False),
                         {'type': 'HandSwerve', 'fields': {'speed': 2.2, 'sizeCoefficent': 150}}])]),
    ], active=False)


def end_screen(name, title, subtitle, icon, button):
    return obj(name, [rect(stretch=True)], [
        obj('Dim', [rect(stretch=True), image(color=(0.04, 0.03, 0.1, 0.55))]),
        obj('Panel', [rect(size=(900, 1040)), image('panel', PANEL, sliced=True)], [
            label('Title', title, 120, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -60), size=(860, 160)),
            label('Subtitle', subtitle, 56, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -220), size=(820, 90)),
            icon,
            button,
        ]),
    ], active=False)


def hud():
    manager = {
        'next': SUCCESS + '/Panel/Next', 'retry': FAIL + '/Panel/Retry', 'tapToStart': SAFE + '/Tap To Start',
        'startScreen': START, 'gameScreen': GAME, 'failScreen': FAIL, 'successScreen': SUCCESS,
        'skillScreens': [ROW], 'levelNo': BAR + '/Level No', 'bossImage': BAR + '/Boss Frame/Boss',
        'healthFillImage': HEALTH + '/Fill', 'healthFrameImage': HEALTH + '/Frame', 'healthIconImage': HEALTH + '/Icon',
        'skillImages': [ROW + '/Skill %d' % (i + 1) for i in range(4)],
        'skillButtons': [ROW + '/Skill %d' % (i + 1) for i in range(4)],
    }
    for i in range(5):
        manager['pill%d' % (i + 1)] = BAR + '/Pills/Pill %d' % (i + 1)
    start = obj('Start Screen', [rect(stretch=True)], [
        level_bar(),
        label('Hint', 'DRAG AN EGG OUT,\nTHEN ELEMENTS INTO IT', 64, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 420),
              size=(1000, 220)),
        big_button('Finished Button', 'GO!', (0.35, 0.82, 0.3, 1), 'OnFinishedButton', (0, 160), active=False),
    ])
    game = obj('Game Screen', [rect(stretch=True)], [health_bar(), skill_row()], active=False)
    fail = end_screen('Fail Screen', 'DEFEATED', 'THE KNIGHTS HOLD THE PASS',
                      obj('Heart', [rect(pos=(0, 40), size=(300, 300)), image('heart', (0.55, 0.55, 0.6, 1), hit=False)]),
                      big_button('Retry', 'RETRY', (1, 0.58, 0.2, 1), 'OnRetryButton', (0, 70), active=False))
    success = end_screen('Success Screen', 'VICTORY!', 'LEVEL COMPLETE',
                         obj('Rewards', [rect(pos=(0, 20), size=(800, 400))], [
                             obj('Crown', [rect(size=(300, 300)), image('boss1', hit=False)])]),
                         big_button('Next', 'NEXT', (0.35, 0.82, 0.3, 1), 'OnNextButton', (0, 70), active=False))
    safe = obj('Safe', [rect(stretch=True), {'type': 'SafeArea'}], [start, game, tap_prompt(), fail, success])
    return {'objects': [{
        'name': R, 'layer': UI_LAYER,
        'behaviours': [{'type': 'Canvas', 'fields': {'sortOrder': 10, 'maxAspect': 0.75}},
                       {'type': 'GraphicRaycaster'}, {'type': 'EventSystem'},
                       {'type': 'UIManager', 'fields': manager}],
        'children': [safe],
    }]}


if __name__ == '__main__':
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w') as f:
        json.dump(hud(), f, indent=1)
        f.write('\n')
