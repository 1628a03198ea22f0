#include "game/props/cage.h"

#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "engine/scene/show.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "game/core/sounds.h"

namespace wyrm::game {

const AnimParam Cage::Rescue("Rescued");

void Cage::Fields(FieldVisitor& v) {
  v.Field("animator", animator);
  v.Field("center", center);
  v.Field("rigidbodies", rigidbodies);
  v.Field("colliders", colliders);
  v.Field("mainCollider", mainCollider);
  v.Field("sadBubble", sadBubble);
  v.Field("happyBubble", happyBubble);
}

void Cage::Start() {
  if (ParticleSystem* p = sadBubble.get()) p->Play();
}

void Cage::RescueDragon(bool originatedFromPlayer, const RaycastHit&, Vec3) {
  // The main collider going off makes the rescue happen once; a call that
  // still arrives (a ray cast before it went off) finds the cage open.
  if (_rescued) return;
  _rescued = true;
  if (ParticleSystem* p = sadBubble.get()) p->Stop();
  if (ParticleSystem* p = happyBubble.get()) p->Play();
  if (Animator* a = animator.get()) {
    a->SetTrigger(Rescue);
    Transform& captive = a->transform();
    Tweens::Of(world()).MoveAxis(captive, 1, captive.position().y + kClimb, kClimbSeconds).SetDelay(kClimbDelay);
  }
  Enable(mainCollider, false);
  Sounds::Of(world()).PlayAt(Sfx::CageBurst, transform().position());
  StartRoutine(ChirpRoutine());
  const Vec3 middle = center ? center->transform().position() : transform().position();
  for (auto& ref : rigidbodies) {
    Rigidbody* rb = ref.get();
    if (!rb) continue;
    rb->SetKinematic(false);
    rb->SetUseGravity(true);
    if (originatedFromPlayer) {
      const float strength = random().Range(0.5f, 2.f);
      rb->AddForce((rb->transform().position() - middle) * strength * 200.f, ForceMode::Force);
    }
  }
  EnableAll(colliders, true);
  StartRoutine(CleanUp());
}

Routine Cage::ChirpRoutine() {
  // The captive finds its voice just after the bars give.
  co_await WaitSeconds(kChirpDelay);
  const Animator* a = animator.get();
  Sounds::Of(world()).PlayAt(Sfx::Chirp, a ? a->transform().position() : transform().position());
}

Routine Cage::CleanUp() {
  co_await WaitSeconds(1);
  if (ParticleSystem* p = happyBubble.get()) p->Stop();
  co_await WaitSeconds(3);
  for (auto& ref : rigidbodies)
    if (Rigidbody* rb = ref.get()) rb->SetKinematic(true);
  EnableAll(colliders, false);
}

void Chest::Fields(FieldVisitor& v) {
  v.Field("glow", glow);
  v.Field("_animation", _animation);
}

void Chest::Action() {
  _opened = true;
  Show(glow, true);
  if (ClipPlayer* p = _animation.get()) p->Play();
}

}  // namespace wyrm::game
