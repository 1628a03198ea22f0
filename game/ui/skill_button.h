// SkillButton: one button of the skill row. Given a skill by the UI manager,
// a press selects it: the button shifts sideways and shows its shadow, the
// dragon switches to its skill, and the row's other buttons go back.
#pragma once

#include <vector>

#include "engine/scene/behaviour.h"
#include "game/core/enums.h"

namespace wyrm {
class RectTransform;
class Shadow;
}  // namespace wyrm

namespace wyrm::game {

class SkillButton : public Behaviour {
  WYRM_BEHAVIOUR(SkillButton, Behaviour)

 public:
  /// Sideways shift of the selected button, canvas units (the reference
  /// screen's pixels).
  static constexpr float kShift = 50;

  void Fields(FieldVisitor& v) override;

  /// Answers presses; false until the UI manager gives it a skill.
  bool active = false;
  Skills selectedSkill = Skills::Fire;

  /// Selects this button (nothing while inactive or during the dragon's
  /// skill transition); `sendBack` returns the listed buttons.
  void SetSelectedSkill(bool sendBack);
  void BackToPosition();
  void SetButtonActive() { active = true; }
  void SetButtonInactive() { active = false; }

  /// Offset from the resting place, canvas units.
  Vec2 offset() const;
  bool shadowShown() const;

  static void Describe(TypeBuilder<SkillButton>& t);

 protected:
  void Start() override;

 private:
  void SetSelectedSkillNumber(int sendBack) { SetSelectedSkill(sendBack != 0); }
  void MoveTo(Vec2 anchored);
  Vec2 RestingPlace();

  Ref<RectTransform> _rectTransform;
  // The resting place as a layout offset rather than a screen position, so
  // a resized window moves it with the layout.
  Vec2 _startPos{0};
  bool _rested = false;
  bool odd = false;
  std::vector<Ref<SkillButton>> skillButtons;
  Ref<Shadow> uiShadow;
};

}  // namespace wyrm::game
