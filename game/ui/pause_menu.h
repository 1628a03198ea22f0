// PauseMenu: the pause button of the game screen and the panel it opens:
// resume, sound effects and music on or off, the aim sensitivity slider and
// quit. While the panel is up the game's time scale is 0: nothing moves, no
// routine or tween goes on, the music is silent and presses are the
// panel's; the back key resumes. Losing the app's focus during play opens it.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm {
class Slider;
class UIImage;
class UIText;
}  // namespace wyrm

namespace wyrm::game {

class PauseMenu : public Behaviour {
  WYRM_BEHAVIOUR(PauseMenu, Behaviour)

 public:
  void Fields(FieldVisitor& v) override;
  static void Describe(TypeBuilder<PauseMenu>& t);

  /// Shown on the game screen while the game is not paused.
  Ref<GameObject> pauseButton;
  Ref<GameObject> panel;
  Ref<UIImage> sfxButtonImage, musicButtonImage;
  Ref<UIText> sfxLabel, musicLabel;
  Ref<Slider> aimSlider;
  Ref<UIText> aimLabel;
  /// Says why quitting waits (progress could not be saved).
  Ref<UIText> notice;

  /// Button bindings.
  void OnPauseButton() { Pause(); }
  void OnResumeButton() { Resume(); }
  void OnSfxButton();
  void OnMusicButton();
  /// Saves progress, then asks the app to end. If saving fails the panel
  /// says so and stays; a second press leaves anyway.
  void OnQuitButton();

  /// Opens the panel and stops game time, when the game is in play.
  void Pause();
  void Resume();
  bool paused() const { return _paused; }
  /// The game screen is up: there is play to pause.
  bool CanPause();

  static inline const Color kOnColor{0.35f, 0.82f, 0.3f, 1};
  static inline const Color kOffColor{0.42f, 0.42f, 0.5f, 1};

 protected:
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void OnFocusChanged(bool focused);
  void OnAimMoved(float t);
  void OnAimReleased(float t);
  void ShowSettings();
  void ShowAim(float scale);

  float _heldTimeScale = 1;
  bool _paused = false;
  bool _quitAnyway = false;
  bool _backPressed = false;
};

}  // namespace wyrm::game
