/*
 * Lets the player drag an element orb and commits it on release. MayChoose guards press, drag and
 * release alike, because the dragon's slots can fill up between them. A release takes the slot and
 * reports the skill at once, while MainEgg's list gets the orb only when its flight ends.
 * GetInsideEgg is the later, separate step that moves the orb into the egg and hides it.
 */
#include "game/selection/elements.h"

#include "engine/render/camera.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "engine/ui/pointer_event.h"
#include "game/core/selection_links.h"
#include "game/selection/main_egg.h"

namespace wyrm::game {

void Elements::Fields(FieldVisitor& v) { v.Field("skill", skill); }

void Elements::Start() {
  mainEggScript = Ref<MainEgg>(MainEgg::Instance(world()));
  mainCamera = Ref<Camera>(Camera::main(world()));
  GetOffset();
}

void Elements::GetOffset() {
  // Depth for PointerWorldPoint; without a camera the old value stays.
  if (Camera* cam = mainCamera.get()) mZCoord = cam->WorldToScreenPoint(transform().position()).z;
}

bool Elements::MayChoose() {
  MainEgg* main = mainEggScript.get();
  return interactable && main && !main->SlotsFull();
}

Vec3 Elements::PointerWorldPoint(Vec2 screen) const {
  Camera* cam = mainCamera.get();
  return cam ? cam->ScreenToWorldPoint(Vec3(screen, mZCoord)) : transform().position();
}

void Elements::OnPointerDown(const PointerEvent& e) {
  _held = MayChoose();
  if (!_held) return;
  mOffset = transform().position() - PointerWorldPoint(e.position);
  // The drag holds this one depth, half a unit along z from where the press found the orb, so
  // repeated drag events do not push it further.
  zCord = transform().position().z + 0.5f;
}

void Elements::OnPointerDrag(const PointerEvent& e) {
  if (!_held || !MayChoose()) return;
  Vec3 p = PointerWorldPoint(e.position);
  transform().SetPosition(Vec3(p.x + mOffset.x, p.y + mOffset.y, zCord));
}

void Elements::OnPointerUp(const PointerEvent&) {
  // Reads and clears the hold in one step, so it ends even when the release is refused.
  const bool held = std::exchange(_held, false);
  if (!held || !MayChoose()) return;
  MainEgg* main = mainEggScript.get();
  active = true;
  // The slot is taken before the flight begins; otherwise a second orb released within that 0.25 s
  // could still pass MayChoose. MainEgg is known to exist here, since MayChoose checked it.
  main->FillSlot();
  if (const auto& add = Selection(world()).addToSkills) {
    add(world(), skill);
  } else {
    log().Once(LogLevel::Warning, "Elements.addToSkills", "Elements: no level linked; AddToSkills skipped");
  }
  interactable = false;
  transform().SetParent(nullptr, true);
  Tweens& tw = Tweens::Of(world());
  tw.Scale(transform(), transform().localScale() * 1.7f, 0.2f);
  // Without a final transform the orb flies relative to where it was dropped. A target at (0, 1,
  // 0) becomes (0, 4, -3.6) once the offset is added.
  Vec3 target = main->finalElementTransform ? main->finalElementTransform->transform().position() : transform().position();
  Ref<Elements> self(this);
  tw.Move(transform(), target + Vec3(0, 3, -3.6f), 0.25f).SetEase(Ease::Flash).OnComplete([self] {
    Elements* el = self.get();
    if (!el) return;
    MainEgg* m = el->mainEggScript.get();
    if (!m) return;
    // The parent is optional: without one the orb stays unparented but still joins the list.
    if (GameObject* parent = m->elementRotationParent.get()) el->transform().SetParent(&parent->transform(), true);
    m->AddElementToList(*el);
  });
}

void Elements::GetInsideEgg() {
  MainEgg* main = mainEggScript.get();
  GameObject* parent = main ? main->elementRotationParent.get() : nullptr;
  // Aims one unit above the rotation parent, or one unit above the orb itself when there is no
  // parent.
  Vec3 target = (parent ? parent->transform().position() : transform().position()) + Vec3(0, 1, 0);
  Ref<Elements> self(this);
  Tweens::Of(world()).Move(transform(), target, 0.5f).SetEase(Ease::InSine).OnComplete([self] {
    Show(self, false);
  });
}

}  // namespace wyrm::game
