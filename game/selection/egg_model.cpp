/*
 * Turns a press, drag and release on an egg into the gallery's choice. The press stores a grab
 * offset and a fixed depth, the drag reuses both, and the release claims the choice from MainEgg
 * before flying the egg to its anchor. When the flight ends, MainEgg receives the egg's id and
 * animator. Start must run first, since it finds the camera and MainEgg and measures the screen
 * depth.
 */
#include "game/selection/egg_model.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/shader.h"
#include "engine/scene/show.h"
#include "engine/tween/tween.h"
#include "engine/ui/pointer_event.h"
#include "game/selection/main_egg.h"

namespace wyrm::game {

void EggModel::Fields(FieldVisitor& v) {
  v.Field("eggId", eggId);
  v.Field("animator", animator);
  v.Field("autoRotate", autoRotate);
  v.Field("eggSMR", eggSMR);
}

void EggModel::Start() {
  Camera* cam = Camera::main(world());
  mainCamera = Ref<Camera>(cam);
  MainEgg* main = MainEgg::Instance(world());
  mainEggScript = Ref<MainEgg>(main);
  if (main) {
    eggTransform = main->finalEggTransform;
    // The gallery makes its eggs at run time: each joins the eggs that a
    // choice completes.
    bool listed = false;
    for (const Ref<EggModel>& r : main->eggModels) listed = listed || r.get() == this;
    // Checked first so that an egg already placed in the list by the scene is not entered twice.
    if (!listed) main->eggModels.emplace_back(this);
  }
  if (!animator) animator = Ref<Animator>(GetComponent<Animator>());
  // The egg's animation stays off until something enables it, as
  // ElementScreen::SetAnimatorAndRenderer does with the animator it is given.
  if (Animator* a = animator.get()) a->SetEnabled(false);
  if (cam) mZCoord = cam->WorldToScreenPoint(transform().position()).z;
}

// A screen point needs a depth to become a world point, and mZCoord supplies the one measured in
// Start. With no camera the egg's own position comes back, so a drag leaves x and y alone.
Vec3 EggModel::PointerWorldPoint(Vec2 screen) const {
  Camera* cam = mainCamera.get();
  return cam ? cam->ScreenToWorldPoint(Vec3(screen, mZCoord)) : transform().position();
}

void EggModel::OnPointerDown(const PointerEvent& e) {
  _held = interactable;
  if (!interactable) return;
  Enable(autoRotate, false);
  // Keeps the egg from jumping to the pointer: grabbed at x = 1.7 with its centre at 2, it stores
  // 0.3, and a pointer at 2.7 later puts it at 3.
  mOffset = transform().position() - PointerWorldPoint(e.position);
  zCord = transform().position().z + 0.5f;
  transform().SetLocalScale(Vec3(1.5f));
}

void EggModel::OnPointerDrag(const PointerEvent& e) {
  if (!interactable || !_held) return;
  Vec3 p = PointerWorldPoint(e.position);
  transform().SetPosition(Vec3(p.x + mOffset.x, p.y + mOffset.y, zCord));
}

void EggModel::OnPointerUp(const PointerEvent&) {
  const bool held = _held;
  _held = false;
  // Cleared before the checks below, so a release ends this egg's input even when it chooses
  // nothing.
  interactable = false;
  // Only an egg that took the press, and only the first egg released, is
  // chosen: a second release before the first egg arrives must not hatch two.
  if (complete || !held) return;
  MainEgg* main = mainEggScript.get();
  GameObject* anchor = eggTransform.get();
  // ClaimEgg comes last in the condition, so the claim is not spent when there is no MainEgg or
  // anchor to fly to.
  if (!main || !anchor || !main->ClaimEgg()) return;
  Tweens& tw = Tweens::Of(world());
  tw.Scale(transform(), anchor->transform().localScale(), 0.25f);
  tw.LocalRotate(transform(), EulerToQuat(anchor->transform().eulerAngles()), 0.25f);
  Ref<EggModel> self(this);
  // The move ends at 0.2 s, slightly before the 0.25 s scale and turn, so the hand-over happens
  // while those still run. The egg or MainEgg may be gone by then, hence the Ref checks.
  tw.Move(transform(), anchor->transform().position(), 0.2f).SetEase(Ease::Flash).OnComplete([self] {
    EggModel* egg = self.get();
    if (!egg) return;
    egg->transform().SetParent(nullptr, true);
    MainEgg* m = egg->mainEggScript.get();
    if (!m) return;
    Show(m->eggSelectionFx, true);
    m->EggSelectionComplete(egg->eggId, egg->animator, *egg);
  });
}

void EggModel::DisableOutline() {
  MeshRenderer* r = eggSMR.get();
  if (!r) r = GetComponent<MeshRenderer>();
  if (!r) return;
  for (const std::shared_ptr<Material>& m : r->materials()) {
    std::string name(m->shader().name);
    static constexpr std::string_view kOutline = " Outline";
    // Removes each occurrence from a copy of the name, so "Toon Outline" becomes "Toon". The
    // search resumes at the cut because the text after it has moved there.
    for (size_t at = name.find(kOutline); at != std::string::npos; at = name.find(kOutline, at))
      name.erase(at, kOutline.size());
    // Nothing was removed, so this material has no outline to lose and needs no lookup.
    if (name == m->shader().name) continue;
    if (const Shader* plain = FindShader(name)) {
      m->SetShader(*plain);
    } else {
      log().Once(LogLevel::Warning, "EggModel.shader:" + name,
                 "EggModel: no shader '" + name + "' without the outline; the egg keeps its outline");
    }
  }
}

}  // namespace wyrm::game
