// PhysicsScene: the rigid-body world behind the scene layer's colliders and
// bodies, with contact bookkeeping and queries. Knows nothing of GameObjects:
// callers hold ids and attach a 64-bit user value to each collider and body.
// Bullet stays inside physics_scene.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/frame_arena.h"
#include "engine/core/math.h"
#include "engine/core/id.h"
#include "engine/core/result.h"

namespace wyrm {

using BodyId = GenerationalId<struct BodyTag>;

using ColliderId = GenerationalId<struct ColliderTag>;

using JointId = GenerationalId<struct JointTag>;

inline constexpr uint32_t kAllLayers = 0xffffffffu;
/// Every layer but "Ignore Raycast" (2).
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);

enum class ShapeType : uint8_t { Box, Sphere, Capsule, ConvexHull, TriangleMesh };

/// Shape in the collider's own space, before the owner's scale.
struct ShapeDesc {
  ShapeType type = ShapeType::Box;
  Vec3 center{0};
  Vec3 size{1};           ///< box: full extents
  float radius = 0.5f;    ///< sphere, capsule
  float height = 2.f;     ///< capsule: end to end, caps included
  int axis = 1;           ///< capsule: 0 = x, 1 = y, 2 = z
  std::vector<Vec3> points;        ///< hull points or mesh vertices
  std::vector<uint32_t> indices;   ///< mesh: three per triangle
};

struct ColliderDesc {
  ShapeDesc shape;
  /// Attached body; a solid collider then moves with it, its pose below is
  /// relative to the body. Triggers always keep their own world pose.
  BodyId body;
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  bool isTrigger = false;
  bool enabled = true;
  int layer = 0;
  uint64_t user = 0;
};

struct BodyDesc {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  float mass = 1;
  /// Linear and angular drag per second: v *= 1 / (1 + drag * dt) each step.
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  uint64_t user = 0;
};

enum class JointType : uint8_t {
  /// Ball and socket: the frames' x axes swing apart within a cone and
  /// twist about that axis within a range (shoulders, hips, neck).
  Cone,
  /// One turn about the frames' z axis, between two angles (knees, elbows).
  Hinge,
};

/// Holds a point of body `a` to a point of body `b` and limits how the two
/// turn against each other. Each frame is a pose in its body's own space;
/// the limits count from the pose the bodies have when the two frames
/// coincide. Without `b` the joint holds `a` to the world, where its frame
/// is at creation.
struct JointDesc {
  JointType type = JointType::Cone;
  BodyId a, b;
  Vec3 positionA{0};
  Quat rotationA{1, 0, 0, 0};
  Vec3 positionB{0};
  Quat rotationB{1, 0, 0, 0};
  float swingLimit = 45;   ///< cone: degrees off the axis, 0..180
  float twistLimit = 20;   ///< cone: degrees either way about the axis, 0..180
  float lowerLimit = -90;  ///< hinge: degrees, -180..upperLimit
  float upperLimit = 0;    ///< hinge: degrees, lowerLimit..180
  /// Whether the two bodies still collide with each other.
  bool collideConnected = false;
};

enum class ForceMode : uint8_t {
  Force,           ///< continuous, mass-scaled, over the next step
  Acceleration,    ///< continuous, ignores mass
  Impulse,         ///< instant, mass-scaled
  VelocityChange,  ///< instant, ignores mass
};

enum class QueryTriggers : uint8_t { UseGlobal, Ignore, Collide };

struct RayHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  ColliderId collider;
  BodyId body;  ///< the collider's body, if attached
};

enum class ContactKind : uint8_t { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };

/// For triggers, `a` is the trigger and `b` the other collider. For
/// collisions, `a` and `b` are the colliders of the first contact.
struct ContactEvent {
  ContactKind kind = ContactKind::TriggerEnter;
  ColliderId a, b;
  Vec3 point{0};
  Vec3 normal{0};            ///< from b towards a
  Vec3 relativeVelocity{0};  ///< velocity of a minus velocity of b at enter
};

struct PhysicsSettings {
  Vec3 gravity{0, -9.81f, 0};
  /// What QueryTriggers::UseGlobal means.
  bool queriesHitTriggers = true;
  /// Scratch for the queries' per-call lists (the World's frame arena); the
  /// scene keeps its own when none is given.
  FrameArena* scratch = nullptr;
};

class PhysicsScene {
 public:
  explicit PhysicsScene(const PhysicsSettings& settings = {});
  ~PhysicsScene();
  PhysicsScene(const PhysicsScene&) = delete;
  PhysicsScene& operator=(const PhysicsScene&) = delete;

  PhysicsSettings& settings() { return _settings; }
  /// Keeps a level's worth of free blocks on this thread's lists.
  void TopUpBlockPool();
  void SetGravity(Vec3 g);

  // Bodies. Setters ignore non-finite input and return false for it.
  Result<BodyId> CreateBody(const BodyDesc& desc);
  void DestroyBody(BodyId id);
  bool alive(BodyId id) const;
  bool SetBodyPose(BodyId id, Vec3 position, Quat rotation);
  Vec3 bodyPosition(BodyId id) const;
  Quat bodyRotation(BodyId id) const;
  bool SetMass(BodyId id, float mass);
  /// A body made dynamic starts at rest.
  void SetKinematic(BodyId id, bool kinematic);
  bool isKinematic(BodyId id) const;
  void SetUseGravity(BodyId id, bool useGravity);
  bool SetDrag(BodyId id, float drag, float angularDrag);
  Vec3 velocity(BodyId id) const;
  Vec3 angularVelocity(BodyId id) const;
  bool SetVelocity(BodyId id, Vec3 v);
  bool SetAngularVelocity(BodyId id, Vec3 w);
  bool AddForce(BodyId id, Vec3 force, ForceMode mode = ForceMode::Force);
  bool AddTorque(BodyId id, Vec3 torque, ForceMode mode = ForceMode::Force);
  /// Push away from `center` (lowered by `upwardsModifier` for the
  /// direction, which lifts bodies), fading linearly to 0 at `radius`;
  /// radius 0 reaches everywhere at full strength.
  bool AddExplosionForce(BodyId id, float force, Vec3 center, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  void Sleep(BodyId id);
  void WakeUp(BodyId id);
  bool isSleeping(BodyId id) const;
  uint64_t bodyUser(BodyId id) const;
  /// The bodies the library steps: all but animated ones with no collider,
  /// which wait outside its world (in no set order).
  size_t steppedBodyCount() const;
  uint64_t steppedBodyUser(size_t i) const;
  /// The colliders attached to a body, in attach order (none once it is gone).
  void AttachedColliders(BodyId id, std::vector<ColliderId>& out) const;

  /// Whether colliders on layers `a` and `b` touch (all do at first).
  /// Queries meet both either way. Layers outside 0..31 are ignored.
  void SetLayerCollision(int a, int b, bool collide);
  bool layersCollide(int a, int b) const;

  // Colliders. Bad shapes (non-finite, degenerate, concave on a body) are
  // refused with a message; nothing is created.
  Result<ColliderId> CreateCollider(const ColliderDesc& desc);
  /// Removal of a collider that overlaps others queues their exits (see
  /// TakePendingEvents).
  void DestroyCollider(ColliderId id);
  bool alive(ColliderId id) const;
  void SetColliderEnabled(ColliderId id, bool enabled);
  bool colliderEnabled(ColliderId id) const;
  /// World pose (standalone colliders and triggers) or pose in the body.
  bool SetColliderPose(ColliderId id, Vec3 position, Quat rotation);
  /// Rebuilds the shape; refuses bad shapes and keeps the old one.
  Status SetColliderShape(ColliderId id, const ShapeDesc& shape, Vec3 scale);
  void SetColliderLayer(ColliderId id, int layer);
  Status SetColliderTrigger(ColliderId id, bool isTrigger);
  /// Moves a collider to another body (or none: then `position`/`rotation` are world).
  Status AttachCollider(ColliderId id, BodyId body, Vec3 position, Quat rotation);
  uint64_t colliderUser(ColliderId id) const;
  BodyId colliderBody(ColliderId id) const;
  bool isTrigger(ColliderId id) const;
  int colliderLayer(ColliderId id) const;

  // Joints. Destroying either body destroys its joints with it.
  Result<JointId> CreateJoint(const JointDesc& desc);
  void DestroyJoint(JointId id);
  bool alive(JointId id) const;
  /// World positions of the joint's frame on body a and on body b (or its
  /// world frame): apart only as far as the solver lets the joint stretch.
  std::pair<Vec3, Vec3> jointAnchors(JointId id) const;
  size_t jointCount() const;
  /// Counts every joint destroyed, by either call or with a body: a caller
  /// holding joint ids need look at them again only when it moved.
  uint64_t jointsDestroyed() const;

  /// One fixed step of `dt` seconds, exactly one solver step; then gathers
  /// contacts (see events()).
  void Step(float dt);
  /// Contacts of the last step, pending exits first, then sorted by pair.
  const std::vector<ContactEvent>& events() const { return _events; }
  /// Exits queued by removals since the last call (or step), handed over.
  void TakePendingEvents(std::vector<ContactEvent>& out);
  /// Bodies whose pose the last step changed (dynamic and awake).
  const std::vector<BodyId>& movedBodies() const { return _moved; }
  /// Bodies the last step put back to their previous pose because the
  /// solver produced non-finite values.
  const std::vector<BodyId>& resetBodies() const;

  // Queries. A ray with a non-finite origin or direction, a zero-length
  // direction or a non-positive distance hits nothing.
  std::optional<RayHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask = kDefaultRaycastLayers,
                                QueryTriggers triggers = QueryTriggers::UseGlobal) const;
  /// Every collider the ray meets, nearest first (one hit per collider).
  void RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::vector<RayHit>& out,
                  uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::UseGlobal) const;
  /// Colliders overlapping the sphere, in collider-id order.
  void OverlapSphere(Vec3 center, float radius, std::vector<ColliderId>& out, uint32_t layerMask = kAllLayers,
                     QueryTriggers triggers = QueryTriggers::UseGlobal) const;
  /// First collider a sphere moving along the ray meets. A sphere that
  /// starts inside a collider does not report it (use OverlapSphere).
  std::optional<RayHit> SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                   uint32_t layerMask = kDefaultRaycastLayers,
                                   QueryTriggers triggers = QueryTriggers::UseGlobal) const;
  /// Every collider a point (radius 0) or sphere touches moving from `from`
  /// to `to`, including where it ends; in collider-id order, no repeats.
  void SweepTouches(Vec3 from, Vec3 to, float radius, std::vector<ColliderId>& out, uint32_t layerMask = kAllLayers,
                    QueryTriggers triggers = QueryTriggers::Ignore) const;

  /// Extra test on every query candidate (e.g. colliders already destroyed
  /// but not yet removed); false skips it.
  using ColliderFilter = bool (*)(uint64_t user, const void* context);
  void SetQueryFilter(ColliderFilter filter, const void* context);

  size_t bodyCount() const;
  size_t colliderCount() const;
  /// The library world, for benchmarks that compare against it. Opaque here.
  void* nativeWorld() const;

  struct Impl;

 private:
  PhysicsSettings _settings;
  std::unique_ptr<Impl> _impl;
  std::vector<ContactEvent> _events;
  std::vector<BodyId> _moved;
};

}  // namespace wyrm
