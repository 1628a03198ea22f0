#!/usr/bin/env python3
# Writes assets/templates/ui/pause.json: the pause button of the game screen
# (top right, clear of the aim and the skill row) and the pause panel with
# resume, sound, music, the aim speed slider and quit. Its own canvas above
# the HUD's; it shares the HUD's helpers and its "hud" atlas.
# Layout in canvas units of the 1080x1920 portrait reference.
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hud import ROOT, UI_LAYER, PANEL, rect, image, obj, label  # noqa: E402

OUT = os.path.join(ROOT, 'assets/templates/ui/pause.json')
R = 'Pause'
SAFE = R + '/Safe'
PANEL_PATH = SAFE + '/Panel'
CARD = PANEL_PATH + '/Card'
GREEN = (0.35, 0.82, 0.3, 1)
ORANGE = (1, 0.58, 0.2, 1)
TRACK = (0.06, 0.05, 0.15, 1)


def button(name, caption, color, method, top, height=150):
    return obj(name, [rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -top), size=(720, height)),
                      image('button', color, sliced=True),
                      {'type': 'Button', 'fields': {'onClick': [{'target': R, 'method': method}]}}],
               [label('Caption', caption, 64, stretch=True)])


def pause_button():
    # Two bars on a dark rounded square: 160 units is over 9 mm on a phone.
    bars = [obj('Bar %d' % (i + 1), [rect(pos=(x, 0), size=(26, 76)), image('pill', hit=False)])
            for i, x in enumerate((-22, 22))]
    return obj('Pause Button', [rect(anchor=(1, 1), pivot=(1, 1), pos=(-40, -44), size=(160, 160)),
                                image('button', (0.1, 0.1, 0.24, 0.78), sliced=True),
                                {'type': 'Button', 'fields': {'onClick': [{'target': R, 'method': 'OnPauseButton'}]}}],
               bars, active=False)


def aim_slider(top):
    # The whole row takes the finger; the track, fill and knob only show it.
    path = CARD + '/Aim Slider'
    return obj('Aim Slider', [rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -top), size=(680, 160)),
                              image(color=(1, 1, 1, 0)),
                              {'type': 'Slider', 'fields': {'value': 0.5, 'fillRect': path + '/Fill',
                                                            'handleRect': path + '/Knob'}}], [
        obj('Track', [{'type': 'RectTransform', 'fields': {'anchorMin': [0, 0.5], 'anchorMax': [1, 0.5],
                                                           'sizeDelta': [0, 36]}},
                      image('pill', TRACK, sliced=True, hit=False)]),
        obj('Fill', [{'type': 'RectTransform', 'fields': {'anchorMin': [0, 0.5], 'anchorMax': [0.5, 0.5],
                                                          'pivot': [0, 0.5], 'sizeDelta': [0, 36]}},
                     image('pill', GREEN, sliced=True, hit=False)]),
        obj('Knob', [rect(anchor=(0.5, 0.5), size=(100, 100)), image('panel', sliced=True, hit=False)]),
    ])


def panel():
    card = obj('Card', [rect(size=(900, 1340)), image('panel', PANEL, sliced=True)], [
        label('Title', 'PAUSED', 120, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -50), size=(860, 150)),
        button('Resume', 'RESUME', GREEN, 'OnResumeButton', 230, 170),
        button('Sound', 'SOUND: ON', GREEN, 'OnSfxButton', 440),
        button('Music', 'MUSIC: ON', GREEN, 'OnMusicButton', 620),
        label('Aim Label', 'AIM SPEED  1.0x', 56, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -800), size=(720, 80)),
        aim_slider(880),
        label('Notice', '', 40, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -1045), size=(860, 100)),
        button('Quit', 'SAVE AND QUIT', ORANGE, 'OnQuitButton', 1150),
    ])
    # The dim takes every press the card does not: nothing reaches the game.
    return obj('Panel', [rect(stretch=True)], [
        obj('Dim', [rect(stretch=True), image(color=(0.04, 0.03, 0.1, 0.6))]),
        card,
    ], active=False)


def pause():
    menu = {
        'pauseButton': SAFE + '/Pause Button', 'panel': PANEL_PATH,
        'sfxButtonImage': CARD + '/Sound', 'musicButtonImage': CARD + '/Music',
        'sfxLabel': CARD + '/Sound/Caption', 'musicLabel': CARD + '/Music/Caption',
        'aimSlider': CARD + '/Aim Slider', 'aimLabel': CARD + '/Aim Label', 'notice': CARD + '/Notice',
    }
    safe = obj('Safe', [rect(stretch=True), {'type': 'SafeArea'}], [pause_button(), panel()])
    return {'objects': [{
        'name': R, 'layer': UI_LAYER,
        'behaviours': [{'type': 'Canvas', 'fields': {'sortOrder': 20, 'maxAspect': 0.75}},
                       {'type': 'GraphicRaycaster'},
                       {'type': 'PauseMenu', 'fields': menu}],
        'children': [safe],
    }]}


if __name__ == '__main__':
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, 'w') as f:
        json.dump(pause(), f, indent=1)
        f.write('\n')
