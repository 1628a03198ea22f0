// Joint behaviours: hold the Rigidbody on their object to `connectedBody`
// (or to the world where the joint stands when there is none) at `anchor`,
// within limits. A ragdoll's limbs each carry one towards their parent limb.
// The joint is made at the first fixed step where both bodies exist, from
// the pose they have then; it goes when either body or the joint goes.
#pragma once

#include "engine/physics/physics_scene.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"

namespace wyrm {

class PhysicsWorld;
class Rigidbody;

class Joint : public Behaviour {
  WYRM_BEHAVIOUR(Joint, Behaviour)

 public:
  void Fields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

  Ref<Rigidbody> connectedBody;
  /// The pivot, in this object's own space.
  Vec3 anchor{0};
  /// Cone: the twist axis (along the limb); hinge: the turning axis. This
  /// object's own space.
  Vec3 axis{1, 0, 0};
  bool enableCollision = false;

  /// The library joint; null until made, and again once either body went.
  JointId id() const { return _id; }
  /// Where the joint holds each body, in world space (see PhysicsScene::jointAnchors).
  std::pair<Vec3, Vec3> anchors() const;

 protected:
  /// Type and limits; the frames are filled by PhysicsWorld.
  virtual void FillDesc(JointDesc& out) const = 0;

 private:
  friend class PhysicsWorld;
  JointId _id;
  bool _refused = false;  // bad values: not tried again until re-enabled
};

/// Ball and socket with a cone of swing about `axis` and a twist range.
class ConeJoint : public Joint {
  WYRM_BEHAVIOUR(ConeJoint, Joint)

 public:
  void Fields(FieldVisitor& v) override;
  float swingLimit = 45;  ///< degrees off the axis
  float twistLimit = 20;  ///< degrees either way about it

 protected:
  void FillDesc(JointDesc& out) const override;
};

/// One turn about `axis`, from lowerLimit to upperLimit degrees.
class HingeJoint : public Joint {
  WYRM_BEHAVIOUR(HingeJoint, Joint)

 public:
  void Fields(FieldVisitor& v) override;
  float lowerLimit = -90;
  float upperLimit = 0;

 protected:
  void FillDesc(JointDesc& out) const override;
};

}  // namespace wyrm
