// Cage: an iron cage with a captive dragon. Any skill bursts it: the bars
// fly or fall, the sad bubbles give way to happy ones, the captive plays its
// rescue and climbs away from 2.6 s on. Chest: the chest at the route's end,
// opened by the last waypoint.
#pragma once

#include <vector>

#include "engine/anim/anim_param.h"
#include "engine/core/hash.h"
#include "engine/core/math.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine.h"

namespace wyrm {
struct RaycastHit;
class Animator;
class Rigidbody;
class Collider;
class ParticleSystem;
class ClipPlayer;
}  // namespace wyrm

namespace wyrm::game {

class Cage : public Behaviour {
  WYRM_BEHAVIOUR(Cage, Behaviour)
 public:
  static constexpr const char* kTag = "Cage";
  static constexpr uint32_t kTagId = HashName("Cage");
  static const AnimParam Rescue;
  /// How far and how long the captive climbs, and when it starts.
  static constexpr float kClimb = 250, kClimbSeconds = 50, kClimbDelay = 2.6f;
  /// The captive's chirp follows the burst by this much.
  static constexpr float kChirpDelay = 0.3f;

  void Fields(FieldVisitor& v) override;

  /// Only `originatedFromPlayer` is read: it pushes the bars outwards.
  void RescueDragon(bool originatedFromPlayer, const RaycastHit& hit, Vec3 direction);
  bool rescued() const { return _rescued; }

  Ref<Animator> animator;
  Ref<GameObject> center;
  std::vector<Ref<Rigidbody>> rigidbodies;
  std::vector<Ref<Collider>> colliders;
  Ref<Collider> mainCollider;
  Ref<ParticleSystem> sadBubble;
  Ref<ParticleSystem> happyBubble;

 protected:
  void Start() override;

 private:
  Routine CleanUp();
  Routine ChirpRoutine();
  bool _rescued = false;
};

class Chest : public Behaviour {
  WYRM_BEHAVIOUR(Chest, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  static void Describe(TypeBuilder<Chest>& t) { t.Method("Action", &Chest::Action); }

  /// Opens the chest: the glow shows and the opening clip plays.
  void Action();
  bool opened() const { return _opened; }
  /// The clip player whose clip opens the chest.
  const Ref<ClipPlayer>& animation() const { return _animation; }

  Ref<GameObject> glow;

 private:
  Ref<ClipPlayer> _animation;
  bool _opened = false;
};

}  // namespace wyrm::game
