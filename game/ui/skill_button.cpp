/*
 * Shifts a skill button sideways when it is chosen and passes its skill on through the selectSkill
 * link. Both the shift and the way back are measured from one resting place, recorded once, so
 * they can come in any order and number.
 */
#include "game/ui/skill_button.h"

#include "engine/scene/game_object.h"
#include "engine/scene/show.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/core/hud_links.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

void SkillButton::Fields(FieldVisitor& v) {
  v.Field("odd", odd, false);
  v.Field("skillButtons", skillButtons);
  v.Field("uiShadow", uiShadow);
}

void SkillButton::Describe(TypeBuilder<SkillButton>& t) {
  // The bound name leads to the version taking an int: 0 leaves the listed buttons alone, any
  // other number sends them back.
  t.Method("SetSelectedSkill", &SkillButton::SetSelectedSkillNumber);
  t.Method("BackToPosition", &SkillButton::BackToPosition);
  t.Method("SetButtonActive", &SkillButton::SetButtonActive);
  t.Method("SetButtonInactive", &SkillButton::SetButtonInactive);
}

void SkillButton::Start() { RestingPlace(); }

// A press can come before the button's first frame (its row still hidden):
// the resting place is taken at the first need.
Vec2 SkillButton::RestingPlace() {
  // Taken once, before the first move; read again after a shift, the shifted spot would become the
  // resting place. Without a RectTransform the place stays at zero and no move happens.
  if (!_rested) {
    _rested = true;
    _rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
    if (RectTransform* rt = _rectTransform.get()) _startPos = rt->anchoredPosition;
  }
  return _startPos;
}

// Needs _rectTransform, which RestingPlace fills; both callers build the argument from
// RestingPlace, so it has run by now.
void SkillButton::MoveTo(Vec2 anchored) {
  if (RectTransform* rt = _rectTransform.get()) rt->SetAnchoredPosition(anchored);
}

void SkillButton::SetSelectedSkill(bool sendBack) {
  if (!active) return;
  if (UIManager* ui = UIManager::instance(world()); ui && ui->skillTransitionAnimationActive) return;
  Enable(uiShadow, true);
  // From the resting place, so repeated presses do not add up.
  MoveTo(RestingPlace() + Vec2(odd ? kShift : -kShift, 0));
  if (const auto* select = HudLink(world(), Hud(world()).selectSkill, "selectSkill")) (*select)(world(), selectedSkill);
  if (!sendBack) return;
  // An entry naming this button would undo the shift just made.
  for (const Ref<SkillButton>& r : skillButtons)
    if (SkillButton* b = r.get()) b->BackToPosition();
}

void SkillButton::BackToPosition() {
  MoveTo(RestingPlace());
  if (Shadow* s = uiShadow.get()) s->SetEnabled(false);
}

// Selected, an odd button gives x = 50 and the others -50. Before the resting place is taken it is
// zero.
Vec2 SkillButton::offset() const {
  const RectTransform* rt = _rectTransform.get();
  return rt ? rt->anchoredPosition - _startPos : Vec2(0);
}

bool SkillButton::shadowShown() const {
  const Shadow* s = uiShadow.get();
  return s && s->enabled();
}

}  // namespace wyrm::game
