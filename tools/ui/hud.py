#!/usr/bin/env python3
# Writes assets/templates/ui/hud.json: the game scene's HUD canvas with its
# four screens, level bar, health bar, skill row, tap prompt and buttons, the
# reward cards of the success screen; and the leaderboard board it places,
# assets/templates/leaderboard/leaderboard.json.
# Layout in canvas units of the 1080x1920 portrait reference.
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, 'assets/templates/ui/hud.json')
BOARD_OUT = os.path.join(ROOT, 'assets/templates/leaderboard/leaderboard.json')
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


def text(s, size, align=4, color=(1, 1, 1, 1), overflow=None):
    f = {'text': s, 'fontSize': size, 'alignment': align, 'color': list(color), 'raycastTarget': False}
    if overflow is not None:
        f['overflow'] = overflow
    return [{'type': 'UIText', 'fields': f},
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


# Rewards by reward index (eggs + elements unlocked; a new player has 2): the
# eggs and elements of the galleries in their order, one every two levels
# won, alternating, and the last one past display 26, never reached.
REWARDS = [('card_ember', 0, 0, 'Ember Egg'), ('card_fire', 0, 1, 'Fire'),
           ('card_moss', 2, 0, 'Moss Egg'), ('card_acid', 4, 1, 'Acid'),
           ('card_frost', 6, 0, 'Frost Egg'), ('card_ice', 8, 1, 'Ice'),
           ('card_storm', 10, 0, 'Storm Egg'), ('card_electric', 12, 1, 'Electric'),
           ('card_sand', 14, 0, 'Sand Egg'), ('card_teeth', 16, 1, 'Teeth'),
           ('card_obsidian', 18, 0, 'Obsidian Egg'), ('card_stone', 20, 1, 'Stone Gaze'),
           ('card_magic', 22, 1, 'Magic'), ('card_laser', 24, 1, 'Laser'),
           ('card_sonic', 26, 1, 'Sonic'), ('card_crown', 28, 0, 'Every Reward')]
# The thirteen cards of the collection card, in the order of its names.
COLLECTION = ['card_moss', 'card_ice', 'card_frost', 'card_acid', 'card_storm', 'card_electric', 'card_sand',
              'card_teeth', 'card_obsidian', 'card_magic', 'card_laser', 'card_stone', 'card_sonic']
CARD_GREY = (0.3, 0.3, 0.4, 0.9)  # the card's part still to fill


def card_picture(name, size, pos):
    # A grey card with the reward's picture filling it from the bottom.
    return [obj(name + ' Back', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=pos, size=size),
                                 image('card_back', CARD_GREY, hit=False)]),
            obj(name, [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=pos, size=size),
                       image('card_moss', hit=False, type=2, fillMethod=1, fillOrigin=0, fillAmount=0)])]


def reward_card(path):
    return obj('Reward Card', [rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -210), size=(880, 300)),
                               {'type': 'CardsManager', 'fields': {
                                   'cards': ['hud/' + r[0] for r in REWARDS],
                                   'rewardIndex': [r[1] for r in REWARDS],
                                   'isAbility': [r[2] for r in REWARDS],
                                   'rewardStrings': [r[3] for r in REWARDS],
                                   'activeCard': path + '/Card', 'nextAbilityText': path + '/Next',
                                   'percentText': path + '/Percent'}}],
               card_picture('Card', (220, 275), (30, 0)) + [
                   obj('Next', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(290, 55), size=(570, 100))] +
                       text('Next:', 60, align=3, overflow=3)),
                   obj('Percent', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(290, -50), size=(570, 100))] +
                       text('', 84, align=3, color=(1, 0.86, 0.3, 1), overflow=3)),
               ])


def collection_card(path):
    return obj('Collection Card', [rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -520), size=(880, 190)),
                                   image('panel', (1, 1, 1, 0.12), sliced=True, hit=False),
                                   {'type': 'CardsManager2', 'fields': {
                                       'abilityCards': ['hud/' + c for c in COLLECTION],
                                       'activeCard': path + '/Card', 'background': path,
                                       'nextAbilityText': path + '/Next', 'percentText': path + '/Percent'}}],
               card_picture('Card', (140, 175), (40, 0)) + [
                   obj('Next', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(210, 38), size=(640, 76))] +
                       text('Next Reward:', 48, align=3, overflow=3)),
                   obj('Percent', [rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(210, -40), size=(640, 76))] +
                       text('', 56, align=3, color=(1, 0.86, 0.3, 1), overflow=3)),
               ])


def success_screen():
    # The board above the panel, both within the 1662 units of height a
    # canvas capped at 3:4 keeps (a landscape window, a tablet).
    panel = SUCCESS + '/Panel'
    board = SUCCESS + '/Leaderboard'
    return obj('Success Screen', [rect(stretch=True),
                                  {'type': 'ClimbStarter', 'fields': {'leaderboard': board}}], [
        obj('Dim', [rect(stretch=True), image(color=(0.04, 0.03, 0.1, 0.55))]),
        {'template': 'templates/leaderboard/leaderboard.json', 'name': 'Leaderboard'},
        obj('Panel', [rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 40), size=(960, 990)),
                      image('panel', PANEL[:3] + [1], sliced=True)], [
            label('Title', 'VICTORY!', 100, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -24), size=(860, 120)),
            label('Subtitle', 'LEVEL COMPLETE', 48, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -140), size=(820, 64)),
            reward_card(panel + '/Reward Card'),
            collection_card(panel + '/Collection Card'),
            big_button('Next', 'NEXT', (0.35, 0.82, 0.3, 1), 'OnNextButton', (0, 50), active=False),
        ]),
    ], active=False)


BOARD_INK = [0, 0, 0, 0.55]


def board_text(name, s, size, pos, box, color, align, shadow=True):
    f = [rect(pos=pos, size=box),
         {'type': 'UIText', 'fields': {'text': s, 'fontSize': size, 'color': color, 'alignment': align,
                                       'overflow': 3, 'raycastTarget': False}}]
    if shadow:
        f.append({'type': 'Shadow', 'fields': {'effectColor': BOARD_INK, 'effectDistance': [3, -3]}})
    return obj(name, f)


def leaderboard():
    # The column shows eight cards and the player's place (55 units each)
    # through a window that clips the cards sliding past it during a climb.
    holder = [rect(size=(640, 550))]
    return {'objects': [obj('Leaderboard', [
        rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -20), size=(760, 600)),
        {'type': 'UIImage', 'fields': {'color': '#1b2440f2', 'raycastTarget': False, 'sprite': 'leaderboard_ui/panel',
                                       'type': 1}},
        {'type': 'Leaderboard', 'fields': {'cardHolder': 'Leaderboard/Window/Card Holder',
                                           'cardHolder2': 'Leaderboard/Window/Card Holder 2',
                                           'playerCard': 'Leaderboard/Player Card'}},
    ], [
        obj('Title', [rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -10), size=(700, 70)),
                      {'type': 'UIText', 'fields': {'text': 'LEADERBOARD', 'fontSize': 56, 'color': '#ffffffff',
                                                    'alignment': 4, 'overflow': 3, 'raycastTarget': False}},
                      {'type': 'Shadow', 'fields': {'effectColor': BOARD_INK, 'effectDistance': [3, -3]}}]),
        obj('Window', [rect(pos=(0, -35), size=(700, 500)),
                       {'type': 'UIImage', 'fields': {'color': '#2a3660ff', 'raycastTarget': False,
                                                      'sprite': 'leaderboard_ui/panel', 'type': 1}},
                       {'type': 'RectMask'}], [
            obj('Card Holder', list(holder)),
            obj('Card Holder 2', list(holder)),
        ]),
        obj('Player Card', [rect(pos=(0, -35), size=(680, 52)),
                            {'type': 'UIImage', 'fields': {'color': '#f2c14eff', 'raycastTarget': False,
                                                           'sprite': 'leaderboard_ui/panel', 'type': 1}}], [
            board_text('Number', '#14996', 32, (-256, 0), (130, 44), '#ffffffff', 4),
            board_text('Name', 'YOU', 34, (80, 0), (400, 44), '#3a2a12ff', 3, shadow=False),
        ], active=False),
    ], active=False)]}


def hud():
    manager = {
        'next': SUCCESS + '/Panel/Next', 'retry': FAIL + '/Panel/Retry', 'finished': START + '/Finished Button',
        'tapToStart': SAFE + '/Tap To Start',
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
    success = success_screen()
    safe = obj('Safe', [rect(stretch=True), {'type': 'SafeArea'}], [start, game, tap_prompt(), fail, success])
    return {'objects': [{
        'name': R, 'layer': UI_LAYER,
        'behaviours': [{'type': 'Canvas', 'fields': {'sortOrder': 10, 'maxAspect': 0.75}},
                       {'type': 'GraphicRaycaster'}, {'type': 'EventSystem'},
                       {'type': 'UIManager', 'fields': manager}],
        'children': [safe],
    }]}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        json.dump(data, f, indent=1)
        f.write('\n')


if __name__ == '__main__':
    write(OUT, hud())
    write(BOARD_OUT, leaderboard())
