// The library side of PhysicsScene, shared by its source files (shapes,
// bodies and the step, contacts, queries, joints). Private to the module:
// only engine/physics sources include it.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/id_pool.h"
#include "engine/physics/physics_scene.h"

namespace wyrm {

namespace physics_internal {

// Flags kept in each Bullet object's user index: the broadphase filter and
// the query callbacks read them without touching our records.
enum ObjectFlags : int {
  kIsBody = 1,
  kIsCollider = 2,
  kTrigger = 4,
  kDynamic = 8,
  kKinematic = 16,
  kEmpty = 32,  // a body with no solid collider: integrates, touches nothing
  kBuried = 64,  // removed, waiting for `Settle` to take it out of the world
};

constexpr float kMaxRayDistance = 1e6f;
constexpr float kTouchTolerance = 0.01f;  // contact distance that still counts as touching
// Every surface's friction; two surfaces in contact multiply theirs (0.64):
// a thrown body skids a few metres on the ground rather than sledging on.
constexpr float kFriction = 0.8f;
// A body slower than the library's thresholds for this long sleeps (the
// library waits 2 s): a burst of ragdolls and dropped gear that has landed
// stops costing steps sooner. The same for every scene, so replays match.
constexpr float kTimeToSleep = 0.5f;

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

inline bool Finite(float f) { return std::isfinite(f); }

inline std::optional<Quat> CleanRotation(Quat q) {
  if (!IsFinite(q)) return std::nullopt;
  float len = glm::length(q);
  if (len < 1e-6f) return std::nullopt;
  return q / len;
}

inline Vec3 AbsScale(Vec3 s) { return Vec3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)); }

}  // namespace physics_internal

using namespace physics_internal;

struct PhysicsScene::Impl {
  struct ColliderRec {
    ShapeDesc shapeDesc;
    Vec3 scale{1};
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    BodyId body;
    bool trigger = false;
    bool enabled = true;
    int layer = 0;
    uint64_t user = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btCollisionObject> object;  // standalone: a trigger or a collider without a body
    bool inWorld = false;
    bool placePending = false;  // left standalone by its body; `Settle` adds it
    bool moves = false;         // a standalone solid collider moved or resized since it was made
  };
  struct BodyRec {
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<uint32_t> attached;  // colliders attached, in attach order
    std::vector<uint32_t> children;  // compound child index -> collider
    float mass = 1, drag = 0, angularDrag = 0.05f;
    bool useGravity = true, kinematic = false;
    uint64_t user = 0;
    btTransform lastGood;
    std::vector<uint32_t> joints;  // joints holding this body
    int steppedSlot = -1;          // in `stepped`, while in the library's world
    uint32_t visited = 0;          // `Regroup`'s walk
  };
  struct JointRec {
    std::unique_ptr<btTypedConstraint> constraint;
    BodyId a, b;
    bool collideConnected = false;
    bool inWorld = false;  // only while it holds a moving body
  };
  struct Pair {
    uint8_t type;  // 0 trigger, 1 collision
    uint32_t a, b;  // trigger: collider indices; collision: object codes
    ColliderId ca, cb;
    Vec3 point, normal, relVel;
    bool operator<(const Pair& o) const {
      if (type != o.type) return type < o.type;
      if (a != o.a) return a < o.a;
      return b < o.b;
    }
    bool SameKey(const Pair& o) const { return type == o.type && a == o.a && b == o.b; }
  };

  struct Filter : btOverlapFilterCallback {
    // Per layer, the layers it touches. A proxy's group holds its layers (a
    // body's: those of its colliders).
    std::array<uint32_t, 32> layerMasks;
    Filter() { layerMasks.fill(~0u); }
    bool LayersMeet(uint32_t g0, uint32_t g1) const {
      for (uint32_t bits = g0; bits; bits &= bits - 1)
        if (layerMasks[std::countr_zero(bits)] & g1) return true;
      return false;
    }
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
      auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
      int f0 = o0->getUserIndex(), f1 = o1->getUserIndex();
      if ((f0 | f1) & kEmpty) return false;
      if (!LayersMeet(uint32_t(p0->m_collisionFilterGroup), uint32_t(p1->m_collisionFilterGroup))) return false;
      bool t0 = f0 & kTrigger, t1 = f1 & kTrigger;
      if (t0 && t1) return false;
      if (t0 || t1) {
        // A trigger does not report the body it rides on.
        const btCollisionObject* t = t0 ? o0 : o1;
        const btCollisionObject* o = t0 ? o1 : o0;
        int of = t0 ? f1 : f0;
        return !((of & kIsBody) && t->getUserIndex3() == o->getUserIndex2() + 1);
      }
      // One jointed group (a ragdoll) does not meet itself.
      if ((f0 & f1 & kIsBody) && o0->getUserIndex3() > 0 && o0->getUserIndex3() == o1->getUserIndex3()) return false;
      return ((f0 | f1) & kDynamic) != 0;
    }
  };

  // The solver's per-step arrays start at the size a level's worth of
  // ragdolls needs, so a burst of deaths does not grow them mid-game.
  struct Solver : btSequentialImpulseConstraintSolver {
    Solver() {
      m_tmpSolverBodyPool.reserve(1024);
      m_tmpSolverContactConstraintPool.reserve(2048);
      m_tmpSolverContactFrictionConstraintPool.reserve(4096);
      m_tmpSolverNonContactConstraintPool.reserve(2048);
      m_tmpConstraintSizesPool.reserve(1024);
      m_orderTmpConstraintPool.reserve(2048);
      m_orderNonContactConstraintPool.reserve(2048);
      m_orderFrictionConstraintPool.reserve(4096);
    }
  };

  // The broadphase's pairs and the dispatcher's manifold list start at the
  // size thirty ragdolls piled up with their dropped gear reach, so the first
  // such burst grows neither. The library grows the pair table by doubling
  // and masks its hash with the capacity: a power of two, as it would reach.
  static constexpr int kPairRoom = 4096;
  struct PairCache : btHashedOverlappingPairCache {
    PairCache() {
      getOverlappingPairArray().reserve(kPairRoom);
      // What the library's own growth does for an empty table.
      m_hashTable.resize(kPairRoom);
      m_next.resize(kPairRoom);
      for (int i = 0; i < kPairRoom; ++i) m_hashTable[i] = m_next[i] = BT_NULL_PAIR;
    }
    static bool Buried(const btBroadphaseProxy* p) {
      return static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex() & kBuried;
    }
    // Each of these scans every pair; `Settle` has already dropped a buried
    // object's pairs in one scan for all of them.
    void cleanProxyFromPairs(btBroadphaseProxy* p, btDispatcher* d) override {
      if (!Buried(p)) btHashedOverlappingPairCache::cleanProxyFromPairs(p, d);
    }
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* p, btDispatcher* d) override {
      if (!Buried(p)) btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(p, d);
    }
  };
  struct Dispatcher : btCollisionDispatcher {
    explicit Dispatcher(btCollisionConfiguration* c) : btCollisionDispatcher(c) { m_manifoldsPtr.reserve(kPairRoom / 2); }
  };

  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config};
  PairCache pairCache;
  btDbvtBroadphase broadphase{&pairCache};
  Solver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  Filter filter;
  Vec3 gravity{0, -9.81f, 0};

  IdPool<ColliderId> colliderIds;
  std::vector<ColliderRec> colliders;  // by id index
  IdPool<BodyId> bodyIds;
  std::vector<BodyRec> bodies;  // by id index
  IdPool<JointId> jointIds;
  std::vector<JointRec> joints;  // by id index
  std::vector<Pair> pairs, scratch;
  std::vector<ContactEvent> pending;
  std::vector<BodyId> resets;
  std::vector<uint32_t> stepped;  // the bodies in the library's world
  std::vector<uint32_t> steppedOrder;  // Step's dynamic ones, by index
  void SetStepped(uint32_t index, bool in);

  // Removed bodies still in the library's world, and colliders their bodies
  // left standalone, until `Settle`: a group put away at once removes
  // hundreds, and each removal on its own scans every pair, and a collider
  // re-added only to be removed next costs two more.
  struct Buried {
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
  };
  std::vector<Buried> buried;
  std::vector<uint32_t> toPlace;
  /// Takes the buried bodies out of the world (one pair scan for all) and
  /// adds the colliders left standalone. Before every step and query.
  void Settle();
  /// Drops every pair the filter now refuses (one pass over the pairs).
  void DropRefusedPairs();
  PhysicsScene::ColliderFilter queryFilter = nullptr;
  const void* queryContext = nullptr;

  // Query helpers reused between calls.
  mutable btSphereShape querySphere{1.f};
  btSphereShape emptyShape{0.05f};
  mutable btCollisionObject queryObject;
  FrameArena ownArena{4096};
  FrameArena* arena = &ownArena;  // the queries' per-call lists

  Impl() {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    queryObject.setCollisionShape(&querySphere);
  }

  ColliderRec* Get(ColliderId id) { return colliderIds.alive(id) ? &colliders[id.index] : nullptr; }
  const ColliderRec* Get(ColliderId id) const { return const_cast<Impl*>(this)->Get(id); }
  BodyRec* Get(BodyId id) { return bodyIds.alive(id) ? &bodies[id.index] : nullptr; }
  const BodyRec* Get(BodyId id) const { return const_cast<Impl*>(this)->Get(id); }
  ColliderId IdOf(uint32_t i) const { return colliderIds.IdAt(i); }
  BodyId IdOfBody(uint32_t i) const { return bodyIds.IdAt(i); }
  JointRec* Get(JointId id) { return jointIds.alive(id) ? &joints[id.index] : nullptr; }
  const JointRec* Get(JointId id) const { return const_cast<Impl*>(this)->Get(id); }
  /// Takes a joint out of the world and off its bodies' lists.
  void RemoveJoint(JointId id);
  /// Bodies joined through joints that keep collision off (a ragdoll's
  /// limbs) share a group, kept in each library body's third user index
  /// (0: none), and the filter keeps them apart. `Regroup` gives the group
  /// reached from `start` one id, its lowest body index + 1, and leaves the
  /// walked bodies in `grouped`.
  void Regroup(uint32_t start);
  /// The groups the joints removed since the last `Settle` held (the two
  /// bodies of each) are walked again there; parts split apart meet.
  void SettleGroups();
  std::vector<std::pair<uint32_t, uint32_t>> ungrouped;
  std::vector<uint32_t> grouped, groupedOther, groupWalk;
  uint32_t walkStamp = 0;
  uint64_t jointsDestroyed = 0;
  /// A joint is in the library's world only while a body it holds is
  /// dynamic: an animated (kinematic) skeleton's joints cost nothing.
  void UpdateJointsOf(const BodyRec& b);

  bool Standalone(const ColliderRec& c) const { return c.trigger || !c.body; }

  /// Collider behind a Bullet object and the child/triangle index of a hit.
  int ColliderOf(const btCollisionObject* o, int childIndex) const {
    int f = o->getUserIndex();
    if (f & kIsCollider) return o->getUserIndex2();
    if (f & kIsBody) {
      const BodyRec& b = bodies[o->getUserIndex2()];
      if (childIndex < 0 || childIndex >= int(b.children.size())) childIndex = 0;
      return b.children.empty() ? -1 : int(b.children[childIndex]);
    }
    return -1;
  }
  static uint32_t ObjectCode(const btCollisionObject* o) {
    return (o->getUserIndex() & kIsBody) ? (0x80000000u | uint32_t(o->getUserIndex2())) : uint32_t(o->getUserIndex2());
  }

  // --- shapes ---------------------------------------------------------------

  /// Builds the Bullet shape with scale baked in.
  Status BuildShape(ColliderRec& c);

  btTransform CenterOffset(const ColliderRec& c) const {
    return btTransform(btQuaternion::getIdentity(), ToBt(c.shapeDesc.center * c.scale));
  }

  // --- standalone objects --------------------------------------------------

  int StandaloneGroup(const ColliderRec& c) const { return int(1u << c.layer); }

  void RemoveStandalone(ColliderRec& c) {
    if (c.object && c.inWorld) world.removeCollisionObject(c.object.get());
    c.inWorld = false;
    c.placePending = false;
  }

  void AddStandalone(uint32_t index);
  /// A solid standalone collider that never moved is still to the library,
  /// so a sleeping body resting on it costs no contact test each step; once
  /// it moves or is resized it is a mover, and bodies it reaches are tested.
  void MarkMoving(ColliderRec& c);

  // --- bodies -------------------------------------------------------------

  /// Rebuilds a body's compound from its enabled solid colliders and puts
  /// it back into the world (refreshing its broadphase pairs).
  void RebuildBody(uint32_t index);

  void ApplyGravity(BodyRec& b) {
    b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.rb->setGravity(b.useGravity && !b.kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
  }

  // --- contact pairs ------------------------------------------------------

  /// Queues exits for every pair a removed collider was part of.
  void ExitPairsOf(uint32_t ci);

  void ExitPairsOfBody(uint32_t bi);

  Vec3 VelocityOf(const btCollisionObject* o, const btVector3& at) const {
    if (const btRigidBody* rb = btRigidBody::upcast(o)) return FromBt(rb->getVelocityInLocalPoint(at - rb->getCenterOfMassPosition()));
    return Vec3(0);
  }

  void Gather(std::vector<ContactEvent>& events);

  // --- queries ------------------------------------------------------------

  bool WantTriggers(QueryTriggers q, bool global) const {
    return q == QueryTriggers::Collide || (q == QueryTriggers::UseGlobal && global);
  }

  bool Accept(int collider, uint32_t mask) const {
    if (collider < 0 || (mask & (1u << colliders[collider].layer)) == 0) return false;
    return !queryFilter || queryFilter(colliders[collider].user, queryContext);
  }

  /// Appends (0, collider) for every collider touching the sphere.
  void Overlap(Vec3 center, float radius, uint32_t mask, bool triggers,
               ScratchVector<std::pair<float, uint32_t>>& found);

  static bool ProxyPasses(btBroadphaseProxy* p, uint32_t mask, bool triggers) {
    if ((uint32_t(p->m_collisionFilterGroup) & mask) == 0) return false;
    int f = static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex();
    if (f & kEmpty) return false;
    if ((f & kTrigger) && !triggers) return false;
    return true;
  }
};

}  // namespace wyrm
