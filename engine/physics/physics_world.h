// PhysicsWorld: the World's physics service. Steps the PhysicsScene once per
// fixed step, moves bodies and colliders to and from their transforms, and
// delivers trigger and collision callbacks after the step in pair order.
// Queries return colliders; the pointers are good for the current frame.
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics_scene.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/system.h"

namespace wyrm {

/// The other side of a collision, as seen by the receiver.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject = nullptr;
  Vec3 point{0};
  Vec3 normal{0};            ///< towards the receiver
  Vec3 relativeVelocity{0};  ///< receiver's velocity minus the other's
};

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  /// The hit object: the collider's body's object, else the collider's own.
  GameObject* object() const;
};

class PhysicsWorld final : public System {
 public:
  static constexpr int kOrder = 0;
  /// The World's PhysicsWorld, made, added as a service and hooked into the
  /// frame on first use. Reads layers.json from the asset root if present.
  static PhysicsWorld& Install(World& world);
  static PhysicsWorld* Find(World& world);

  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;

  int order() const override { return kOrder; }
  void OnFixedStep(World& world, float dt) override;
  void OnAfterFixedStep(World& world) override;
  void OnEndOfFrame(World& world) override;

  PhysicsScene& scene() { return _scene; }
  const LayerNames& layers() const { return _layers; }
  /// Whether QueryTriggers::UseGlobal queries meet triggers (default yes).
  void SetQueriesHitTriggers(bool on) { _scene.settings().queriesHitTriggers = on; }

  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
               uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  void RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& out,
                  float maxDistance = std::numeric_limits<float>::infinity(), uint32_t layerMask = kDefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::UseGlobal);
  void OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layerMask = kAllLayers,
                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit,
                  float maxDistance = std::numeric_limits<float>::infinity(), uint32_t layerMask = kDefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::UseGlobal);

  // The particle hook: what a moving particle met during this step.
  /// First solid collider on the segment; fills point and normal.
  GameObject* ParticleSegment(Vec3 from, Vec3 to, uint32_t layerMask, Vec3& point, Vec3& normal);
  /// Every collider a point (radius 0) or sphere touched moving from -> to.
  void ParticleTouches(Vec3 from, Vec3 to, float radius, std::vector<Collider*>& out, uint32_t layerMask = kAllLayers);

  size_t colliderCount() const { return _colliders.size(); }
  size_t bodyCount() const { return _bodies.size(); }

  // Called by Collider and Rigidbody.
  void Add(Collider& c);
  void Remove(Collider& c);
  void Add(Rigidbody& b);
  void Remove(Rigidbody& b);
  void SetTrigger(Collider& c, bool trigger);
  // Called by Joint.
  void Add(Joint& j);
  void Remove(Joint& j);
  void Refresh(Collider& c);

 private:
  struct Delivery {
    ContactKind kind;
    Collider* a;
    Collider* b;
    Vec3 point, normal, relVel;
    bool skip = false;
  };
  Rigidbody* BodyFor(Collider& c) const;
  void EnsureBody(Rigidbody& b);
  /// Puts the library body where its transform is, if that moved.
  void SyncPose(Rigidbody& b);
  void Attach(Collider& c, Rigidbody* body);
  void PoseInBody(const Collider& c, const Rigidbody& b, Vec3& pos, Quat& rot) const;
  Collider* Resolve(ColliderId id) const;
  void DeliverExits(Collider* departing, ColliderId id);
  void Deliver(const Delivery& d);
  void FillHit(const RayHit& h, RaycastHit& out) const;
  /// Makes the library joints that lack one and whose bodies both exist.
  /// Only those not yet made are visited, unless joints went since.
  void ConnectJoints();
  void Connect(Joint& j);
  void WriteMovedBodies();
  static bool Usable(const Collider* c);

  World& _world;
  PhysicsScene _scene;
  LayerNames _layers;
  std::vector<Collider*> _colliders;
  std::vector<Rigidbody*> _bodies;
  std::vector<Joint*> _joints;
  // The joints without a library joint, in _joints' order (so they are
  // made in the order a walk over all of them would make them).
  std::vector<Joint*> _unconnected;
  uint64_t _jointsDestroyedSeen = 0;
  std::vector<std::pair<int, Rigidbody*>> _movedScratch;
  std::vector<Delivery> _deliveries;
  std::array<std::vector<ContactEvent>, 4> _exitLists;
  size_t _exitDepth = 0;
  std::vector<RayHit> _hitScratch;
  std::vector<ColliderId> _idScratch;
  std::vector<Collider*> _colliderScratch;
  uint64_t _structureSeen = 0;
  bool _delivering = false;
  size_t _deliverIndex = 0;
};

/// Adds the collider types and Rigidbody to a type registry.
void RegisterPhysicsTypes(TypeRegistry& registry);

}  // namespace wyrm
