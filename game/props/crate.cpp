#include "game/props/crate.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/core/sounds.h"

namespace wyrm::game {

void Crate::Fields(FieldVisitor& v) {
  v.Field("crateRbs", crateRbs);
  v.Field("crateColliders", crateColliders);
  v.Field("meshes", meshes);
  v.Field("mainCollider", mainCollider);
  v.Field("burnFx", burnFx);
  v.Field("icePieces", icePieces);
  v.Field("stonePieces", stonePieces);
}

void Crate::DestroyCrate(bool tnt, Vec3 direction, Skills skill) {
  // The ray comes back every physics step; the crate is heard only the
  // first time: stone and ice when the shell takes over, else the crack.
  const bool first = ++hits == 1;
  switch (skill) {
    case Skills::StoneGaze:
      StartRoutine(TurnStoneRoutine());
      if (first) StartRoutine(PlayAfter(Sfx::CrateCrack, 1));
      break;
    case Skills::Ice:
      StartRoutine(FreezeRoutine());
      if (first) StartRoutine(PlayAfter(Sfx::IceShatter, 1));
      break;
    default:
      StartRoutine(BurnForSeconds(3));
      StartRoutine(DestroyAndCleanUp(tnt, direction));
      if (first) Sounds::Of(world()).PlayAt(Sfx::CrateCrack, transform().position());
      break;
  }
}

Routine Crate::PlayAfter(Sfx sound, float seconds) {
  co_await WaitSeconds(seconds);
  Sounds::Of(world()).PlayAt(sound, transform().position());
}

void Crate::HideMeshes() { EnableAll(meshes, false); }

Routine Crate::TurnStoneRoutine() {
  ShowAll(stonePieces, true);
  co_await WaitSeconds(1);
  HideMeshes();
}

Routine Crate::FreezeRoutine() {
  ShowAll(icePieces, true);
  co_await WaitSeconds(1);
  HideMeshes();
}

Routine Crate::BurnForSeconds(float time) {
  GameObject* fx = burnFx.get();
  if (fx) {
    fx->SetActive(true);
    Tweens::Of(world()).Scale(fx->transform(), Vec3(0), time).SetEase(Ease::OutSine);
  }
  co_await WaitSeconds(time);
  if (GameObject* f = burnFx.get()) f->SetActive(false);
}

Routine Crate::DestroyAndCleanUp(bool tnt, Vec3 direction) {
  for (auto& ref : crateRbs) {
    Rigidbody* rb = ref.get();
    if (!rb) continue;
    rb->SetKinematic(false);
    // Away from the barrel, harder the farther it stood; else a push either way along x.
    Vec3 impulse = tnt ? direction * -2.f : Vec3(1, 0, 0) * random().Range(-5.f, 5.f);
    rb->AddForce(impulse, ForceMode::Impulse);
  }
  EnableAll(crateColliders, true);
  co_await WaitSeconds(5);
  for (auto& ref : crateRbs)
    if (Rigidbody* rb = ref.get()) rb->SetKinematic(true);
  EnableAll(crateColliders, false);
  Enable(mainCollider, false);
  gameObject().SetActive(false);
}

}  // namespace wyrm::game
