// UIManager: the game scene's screen-space interface — the four screens
// (start, game, fail, success), the level bar, the dragon's health bar, the
// skill icons and buttons, the tap prompt and the next, retry and finished
// buttons. Driven from outside: the level flow and the dragon call it (the
// dragon through the route's HUD link), its buttons reach them through the
// HUD links of game/core.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/tween/tween.h"
#include "engine/ui/sprite_atlas.h"
#include "game/core/enums.h"
#include "game/core/route_links.h"

namespace wyrm {
class Button;
class UIImage;
class UIText;
}  // namespace wyrm

namespace wyrm::game {

class SkillButton;

class UIManager : public Behaviour {
  WYRM_BEHAVIOUR(UIManager, Behaviour)

 public:
  static inline const Color kPillColor{0.6901961f, 0.93333334f, 0.94509804f, 1};
  static inline const Color kCurrentPillColor{0.39215687f, 1, 0.27450982f, 1};

  void Fields(FieldVisitor& v) override;
  static UIManager* instance(World& world);

  /// True while the dragon swaps its mouth part; skill buttons ignore presses.
  bool skillTransitionAnimationActive = false;

  Ref<Button> next;
  Ref<Button> retry;
  /// The start screen's finished button, shown while the egg holds an
  /// element and slots are still free.
  Ref<Button> finished;
  Ref<GameObject> tapToStart;
  Ref<GameObject> startScreen, gameScreen, failScreen, successScreen;
  /// The groups of the skill-button row, shown and hidden together.
  std::vector<Ref<GameObject>> skillScreens;
  Ref<UIText> levelNo;
  Ref<UIImage> pill1, pill2, pill3, pill4, pill5;
  Ref<UIImage> bossImage;
  /// Sprites as "atlas/sprite".
  std::string boss1, boss2, boss3;
  Ref<UIImage> healthFillImage, healthFrameImage, healthIconImage;
  /// One per skill slot, in slot order.
  std::vector<Ref<UIImage>> skillImages;
  std::vector<Ref<SkillButton>> skillButtons;
  std::string fire, ice, acid, electric, laser, stone, sonic, teeth, magic;

  void HideStartScreen();
  void ShowFinishedButton(bool on);
  void ShowStartScreen();
  void ShowGameScreen();
  void ShowFailScreen();
  void ShowSuccessScreen();
  void ShowSkillButtons();
  void HideSkillButtons();
  /// Fills the skill slots from the picked skills and gives the dragon the
  /// first. No picked skill, or more than there are slots, is refused with
  /// an error; the slots that fit are still filled.
  void SetSprites();
  /// Selects slot 0's button without sending the others back.
  void SetFirstSkillActive();
  /// Health fill = current / total hit points, clamped to 0..1.
  void UpdatePlayerHealth();
  void FadeInHealthBar();
  void FadeOutHealthBar();
  void OnLevelComplete();
  void OnLevelFailed();
  /// Removes the tap handler InitialClick from Clicked.
  void Unsubscribe();

  // Bound to buttons in the scene.
  void OnRetryButton();
  void OnNextButton();
  void OnFinishedButton();

  /// The icon of a skill (empty before the first frame).
  const Sprite& SkillSprite(Skills s) const { return _spriteDictionary[static_cast<size_t>(s)]; }

  /// A HUD call of the route, answered by the scene's UI manager.
  static void Answer(World& world, RouteUi call);

  static void Describe(TypeBuilder<UIManager>& t);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void InitialClick();
  void ReLoadScene();
  void BuildDictionary();
  void SetLevelStartBar();
  void SetLevelPills(int d);
  void ShowScreens(bool start, bool game, bool fail, bool success);
  void FadeHealthBar(float alpha, float duration);
  /// Sprite from a field's "atlas/sprite"; errors name the field.
  Sprite FieldSprite(const char* field, const std::string& path);

  std::array<Sprite, kSkillCount> _spriteDictionary;
  std::array<TweenHandle, 3> _fades{};
};

}  // namespace wyrm::game
