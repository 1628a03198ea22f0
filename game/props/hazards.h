// Small behaviours scenes put on effects and props: a piece of ice that
// grows when shown, then drops and vanishes; a burnable object whose fires
// light one after another; fire particles that hurt the soldiers they
// touch; and an electric sphere's volume, which reacts to nothing.
#pragma once

#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine.h"

namespace wyrm {
class Rigidbody;
class Collider;
}  // namespace wyrm

namespace wyrm::game {

class Ice : public Behaviour {
  WYRM_BEHAVIOUR(Ice, Behaviour)
 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  Routine ExplodeRoutine();
  Ref<Rigidbody> rb;
  Ref<Collider> col;
  Vec3 _shownScale{1};
  bool _scaleKnown = false;
};

class Burnable : public Behaviour {
  WYRM_BEHAVIOUR(Burnable, Behaviour)
 public:
  void Fields(FieldVisitor& v) override { v.Field("fires", fires); }
  static void Describe(TypeBuilder<Burnable>& t) { t.Method("Burn", &Burnable::Burn); }

  /// Lights the next fire, at most once per `cooldown`.
  void Burn();

  std::vector<Ref<GameObject>> fires;
  int count = 0;
  float cooldown = 0.25f;
  float lastHitTime = 0;
};

class FireBreath : public Behaviour {
  WYRM_BEHAVIOUR(FireBreath, Behaviour)
 protected:
  void OnParticleCollision(GameObject& other) override;
};

class ElectricSphere : public Behaviour {
  WYRM_BEHAVIOUR(ElectricSphere, Behaviour)
 protected:
  // The volume is there for the look; what enters it is not hurt.
  void OnTriggerEnter(Collider&) override {}
};

}  // namespace wyrm::game
