/*
 * Freezes play by setting the world's time scale to 0 and puts it back on resume, holding the
 * music for the same stretch. Pause and Resume are the two ends of one switch kept in _paused: the
 * buttons, a loss of focus and the back key go through them, and OnDestroy undoes the hold if the
 * scene goes in between. The sound and music buttons write to the shared Settings, then redraw the
 * panel from it. Quitting tries to save first and stays on the panel once if a save step fails.
 */
#include "game/ui/pause_menu.h"

#include <fmt/format.h>

#include <utility>

#include "engine/input/input.h"
#include "engine/platform/preferences.h"
#include "engine/platform/save_system.h"
#include "engine/platform/store.h"
#include "engine/scene/game_object.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/slider.h"
#include "game/core/settings.h"
#include "game/core/sounds.h"
#include "game/ui/hud_art.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

void PauseMenu::Fields(FieldVisitor& v) {
  v.Field("pauseButton", pauseButton);
  v.Field("panel", panel);
  v.Field("sfxButtonImage", sfxButtonImage);
  v.Field("musicButtonImage", musicButtonImage);
  v.Field("sfxLabel", sfxLabel);
  v.Field("musicLabel", musicLabel);
  v.Field("aimSlider", aimSlider);
  v.Field("aimLabel", aimLabel);
  v.Field("notice", notice);
}

void PauseMenu::Describe(TypeBuilder<PauseMenu>& t) {
  t.Method("OnPauseButton", &PauseMenu::OnPauseButton);
  t.Method("OnResumeButton", &PauseMenu::OnResumeButton);
  t.Method("OnSfxButton", &PauseMenu::OnSfxButton);
  t.Method("OnMusicButton", &PauseMenu::OnMusicButton);
  t.Method("OnQuitButton", &PauseMenu::OnQuitButton);
}

void PauseMenu::Awake() {
  // The panel may wake before the HUD that draws the shared atlas.
  InstallHudArt(world());
  world().focusChanged.Add(this, &PauseMenu::OnFocusChanged);
  if (Slider* s = aimSlider.get()) {
    s->valueChanged.Add(this, &PauseMenu::OnAimMoved);
    s->released.Add(this, &PauseMenu::OnAimReleased);
  }
  Show(panel, false);
  Show(pauseButton, false);
  ShowSettings();
}

void PauseMenu::OnDestroy() {
  // A scene going while paused must not leave the next one frozen.
  if (_paused) {
    time().timeScale = _heldTimeScale;
    Sounds::Of(world()).SetMusicHeld(false);
  }
}

// A missing UIManager or an unset gameScreen counts as not in play. activeInHierarchy also gives
// false when a parent of the screen is hidden.
bool PauseMenu::CanPause() {
  UIManager* ui = UIManager::instance(world());
  GameObject* screen = ui ? ui->gameScreen.get() : nullptr;
  return screen && screen->activeInHierarchy();
}

void PauseMenu::Update() {
  // Polled each frame, so the button follows the game screen without the UI manager having to tell
  // this class about a switch.
  const bool show = !_paused && CanPause();
  if (GameObject* b = pauseButton.get(); b && b->activeSelf() != show) b->SetActive(show);
  // The back key while paused is Resume, as on the panel; it waits for
  // LateUpdate so no game Update of this frame takes the same press as
  // its own (the look controller's back key quits).
  if (Input* in = world().FindService<Input>(); in && _paused && in->GetKeyDown(Control::Escape)) _backPressed = true;
}

void PauseMenu::LateUpdate() {
  // Reading the flag clears it, so one press resumes once. If the resume button already ran in the
  // same frame, Resume stops at its _paused check.
  if (std::exchange(_backPressed, false)) Resume();
}

void PauseMenu::Pause() {
  // A second call while paused, such as losing focus with the panel open, must stop here. With a
  // held scale of 0.5 it would read the current 0, fall back to 1 below and lose the 0.5.
  if (_paused || !CanPause()) return;
  _paused = true;
  // Each opening starts afresh: a failed quit from an earlier visit must not let the first press
  // of this one skip the warning.
  _quitAnyway = false;
  // A scale of 0 would leave the game frozen after Resume, so 1 is held in its place. A slow
  // motion of 0.5 is kept as 0.5.
  _heldTimeScale = time().timeScale > 0 ? time().timeScale : 1.f;
  time().timeScale = 0;
  Show(pauseButton, false);
  if (UIText* n = notice.get()) n->text.clear();
  ShowSettings();
  Show(panel, true);
  Sounds::Of(world()).SetMusicHeld(true);
}

// Puts back the scale Pause held, overwriting a change made to it while paused. The pause button
// is not shown here: Update brings it back once _paused is false.
void PauseMenu::Resume() {
  if (!_paused) return;
  _paused = false;
  time().timeScale = _heldTimeScale;
  Show(panel, false);
  Sounds::Of(world()).SetMusicHeld(false);
}

// Getting the focus back does not resume; the player does that from the panel.
void PauseMenu::OnFocusChanged(bool focused) {
  if (!focused) Pause();
}

void PauseMenu::OnSfxButton() {
  Settings& s = Settings::Of(world());
  (void)s.SetSfx(!s.sfx());  // a failed write is logged; the choice holds for this run
  ShowSettings();
}

void PauseMenu::OnMusicButton() {
  Settings& s = Settings::Of(world());
  (void)s.SetMusic(!s.music());
  ShowSettings();
}

// t is the slider's position, which AimAt turns into a sensitivity. Dragging only previews and
// labels the value; OnAimReleased sets it through the same mapping.
void PauseMenu::OnAimMoved(float t) {
  Settings::Of(world()).PreviewAimSensitivity(Settings::AimAt(t));
  ShowAim(Settings::AimAt(t));
}

void PauseMenu::OnAimReleased(float t) { (void)Settings::Of(world()).SetAimSensitivity(Settings::AimAt(t)); }

// A failed step does not stop the later ones, and the first error is the one kept: if SaveNow and
// Flush both fail, the log gives SaveNow's. A service that is not found is skipped.
void PauseMenu::OnQuitButton() {
  Status saved;
  if (SaveSystem* saves = world().FindService<SaveSystem>()) saved = saves->SaveNow();
  if (Preferences* prefs = world().FindService<Preferences>())
    if (Status s = prefs->Save(); !s && saved) saved = s;
  // The quit is the last chance to hear that the disk refused a write.
  if (Store* store = world().FindService<Store>())
    if (Status s = store->Flush(); !s && saved) saved = s;
  // The first failure warns and returns. The next press tries to save again, then quits whatever
  // the result.
  if (!saved && !_quitAnyway) {
    log().Error("PauseMenu: progress not saved: {}", saved.error());
    _quitAnyway = true;
    if (UIText* n = notice.get()) n->text = "PROGRESS COULD NOT BE SAVED.\nQUIT AGAIN TO LEAVE ANYWAY";
    return;
  }
  world().Quit();
}

void PauseMenu::ShowSettings() {
  const Settings& s = Settings::Of(world());
  if (UIText* t = sfxLabel.get()) t->text = s.sfx() ? "SOUND: ON" : "SOUND: OFF";
  if (UIText* t = musicLabel.get()) t->text = s.music() ? "MUSIC: ON" : "MUSIC: OFF";
  if (UIImage* i = sfxButtonImage.get()) i->color = s.sfx() ? kOnColor : kOffColor;
  if (UIImage* i = musicButtonImage.get()) i->color = s.music() ? kOnColor : kOffColor;
  // Set without notifying, since a notification would run OnAimMoved and preview a value the
  // player did not choose.
  if (Slider* sl = aimSlider.get()) sl->SetValueWithoutNotify(Settings::AimPosition(s.aimSensitivity()));
  ShowAim(s.aimSensitivity());
}

// scale is the sensitivity itself, not the slider's position: 1.5 reads "1.5x".
void PauseMenu::ShowAim(float scale) {
  if (UIText* t = aimLabel.get()) t->text = fmt::format("AIM SPEED  {:.1f}x", scale);
}

}  // namespace wyrm::game
