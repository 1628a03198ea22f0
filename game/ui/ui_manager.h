// UIManager: the screens and the HUD. For now it holds the entry points the
// level flow calls and the tap handler it subscribes; the screens, level bar
// and skill slots grow here with the interface work.
#pragma once

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class UIManager : public Behaviour {
  WYRM_BEHAVIOUR(UIManager, Behaviour)

 public:
  static UIManager* instance(World& world);

  /// Skill icons and buttons from the picked skills (game phase start).
  void SetSprites();
  /// The next button and the success screen.
  void OnLevelComplete();
  /// The fail screen and the retry button.
  void OnLevelFailed();
  /// Removes the tap handler InitialClick from Clicked.
  void Unsubscribe();
  /// Tap handler on Clicked: hides the tap prompt.
  void InitialClick();

  // What the screens show so far.
  bool spritesSet = false;
  bool successScreen = false;
  bool failScreen = false;
  bool tapPromptHidden = false;

  static void Describe(TypeBuilder<UIManager>& t) {
    t.Method("SetSprites", &UIManager::SetSprites);
    t.Method("Unsubscribe", &UIManager::Unsubscribe);
  }

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace wyrm::game
