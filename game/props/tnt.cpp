/*
 * Takes a barrel from its first hit to its removal. Explode picks one of two paths: ice and stone
 * show shell pieces and end in FreezeRoutine, while other skills start a fuse and a swelling tween
 * that ends in Blow. Blow turns the sphere collider into a live trigger, and from then on
 * OnTriggerEnter passes the blast to enemies and crates. ExplodeAndCleanUp ends that window by
 * deactivating the barrel.
 */
#include "game/props/tnt.h"

#include <glm/geometric.hpp>

#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/enemies/enemy.h"
#include "game/props/crate.h"
#include "game/core/sounds.h"

namespace wyrm::game {

void TNT::Fields(FieldVisitor& v) {
  v.Field("mainCollider", mainCollider);
  v.Field("sphereCollider", sphereCollider);
  v.Field("boomFx", boomFx);
  v.Field("fireFx", fireFx);
  v.Field("meshes", meshes);
  v.Field("icePieces", icePieces);
  v.Field("stonePieces", stonePieces);
}

void TNT::Start() {
  // Each live renderer replaces the list, so the colour tweens touch only the last one's
  // materials.
  for (auto& ref : meshes)
    if (MeshRenderer* r = ref.get()) materials = r->materials();
}

void TNT::ChangeColor(Color color) {
  Tweens& tweens = Tweens::Of(world());
  for (const auto& m : materials) {
    // Both lambdas hold this shared pointer, which keeps the material alive until the tween lets
    // go of them.
    std::shared_ptr<Material> mat = m;
    tweens.ColorTo(&gameObject(), [mat] { return mat->color(); }, [mat](Color c) { mat->SetColor(c); }, color, 1);
  }
}

void TNT::Explode(Skills skill) {
  // The main collider going off is what makes a barrel react once; a caller
  // holding on past it (a second blast, a late ray) finds it spent.
  if (_reacted) return;
  // Set before any effect starts, so a further call cannot start a second fuse or routine.
  _reacted = true;
  Enable(mainCollider, false);
  switch (skill) {
    case Skills::StoneGaze:
      ChangeColor(Color(0.5f, 0.5f, 0.5f, 1));
      ShowAll(stonePieces, true);
      StartRoutine(FreezeRoutine(Sfx::CrateCrack));
      break;
    case Skills::Ice:
      ChangeColor(Color(0, 1, 1, 1));
      ShowAll(icePieces, true);
      StartRoutine(FreezeRoutine(Sfx::IceShatter));
      break;
    default: {
      LightOnFire(true);
      _fuse = Sounds::Of(world()).PlayAt(Sfx::Fuse, transform().position());
      ChangeColor(Color(1, 0, 0, 1));
      Transform* root = transform().parent();
      if (!root) {
        // Without a root to swell, blow up at once.
        Blow();
        break;
      }
      // The tween runs on the root and may outlive this component, so the callback goes through a
      // Ref. A root at scale 1 reaches 1.2 after 0.2 s, then Blow runs.
      Ref<TNT> self(this);
      Tweens::Of(world())
          .Scale(*root, root->localScale() * 1.2f, 0.2f)
          .SetEase(Ease::Linear)
          .OnComplete([self] {
            if (TNT* t = self.get()) t->Blow();
          });
      break;
    }
  }
}

void TNT::Blow() {
  LightOnFire(false);
  Sounds& sounds = Sounds::Of(world());
  sounds.Stop(_fuse);
  sounds.PlayAt(Sfx::Boom, transform().position());
  StartRoutine(ExplodeAndCleanUp());
  EnableAll(meshes, false);
  if (Collider* s = sphereCollider.get()) {
    // Made a trigger before it is enabled, so the sphere never goes live as a solid collider that
    // shoves bodies.
    s->SetTrigger(true);
    s->SetEnabled(true);
  }
}

void TNT::LightOnFire(bool on) { ShowAll(fireFx, on); }

Routine TNT::ExplodeAndCleanUp() {
  Show(boomFx, true);
  co_await WaitSeconds(3);
  // The root goes when there is one, taking the barrel's sibling parts with it. This also ends the
  // blast, 3 s after Blow.
  if (Transform* root = transform().parent()) {
    root->gameObject().SetActive(false);
  } else {
    gameObject().SetActive(false);
  }
}

// The shell stays whole for 1 s, then the meshes vanish with the breaking sound. The 3 s after
// that bring the total to 4 s, and only this object is deactivated, not the root.
Routine TNT::FreezeRoutine(Sfx shellBreaks) {
  co_await WaitSeconds(1);
  EnableAll(meshes, false);
  Sounds::Of(world()).PlayAt(shellBreaks, transform().position());
  co_await WaitSeconds(3);
  gameObject().SetActive(false);
}

void TNT::OnTriggerEnter(Collider& other) {
  // Only the blast volume's entries count, not the intact barrel's.
  Collider* blast = sphereCollider.get();
  if (!blast || !blast->enabled() || !blast->isTrigger) return;
  GameObject& o = other.gameObject();
  // Points from the object hit towards the barrel: a barrel at x = 3 and a soldier at x = 1 give
  // (2, 0, 0), which the enemy receives as (1, 0, 0).
  const Vec3 d = transform().position() - o.transform().position();
  if (o.tagId() == Enemy::kTagId) {
    Enemy* enemy = o.GetComponentInParent<Enemy>();
    if (!enemy) {
      log().Once(LogLevel::Warning, "TNT.enemy:" + o.path(),
                 "TNT: \"" + o.path() + "\" is tagged Enemy but has no Enemy on it or above it; the blast skips it");
      return;
    }
    const float len = glm::length(d);
    // Dividing by a near-zero length would give NaN or huge values, so an enemy at the barrel's
    // centre gets a zero direction. The crate below receives d at its full length.
    enemy->TakeDamage(Skills::Fire, true, len > 0.00001f ? d / len : Vec3(0));
  } else if (o.tagId() == Crate::kTagId) {
    Crate* crate = o.GetComponent<Crate>();
    if (!crate) {
      log().Once(LogLevel::Warning, "TNT.crate:" + o.path(),
                 "TNT: \"" + o.path() + "\" is tagged Crate but has no Crate; the blast skips it");
      return;
    }
    crate->DestroyCrate(true, d, Skills::Fire);
  }
}

}  // namespace wyrm::game
