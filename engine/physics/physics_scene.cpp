#include "engine/physics/physics_scene.h"

#include "engine/core/assert.h"
#include "engine/core/block_pool.h"

#include "engine/core/id_pool.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace wyrm {

namespace {

// Flags kept in each Bullet object's user index: the broadphase filter and
// the query callbacks read them without touching our records.
enum ObjectFlags : int {
  kIsBody = 1,
  kIsCollider = 2,
  kTrigger = 4,
  kDynamic = 8,
  kKinematic = 16,
  kEmpty = 32,  // a body with no solid collider: integrates, touches nothing
};

constexpr float kMaxRayDistance = 1e6f;
constexpr float kTouchTolerance = 0.01f;  // contact distance that still counts as touching

btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

bool Finite(float f) { return std::isfinite(f); }

std::optional<Quat> CleanRotation(Quat q) {
  if (!IsFinite(q)) return std::nullopt;
  float len = glm::length(q);
  if (len < 1e-6f) return std::nullopt;
  return q / len;
}

Vec3 AbsScale(Vec3 s) { return Vec3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)); }

Status ValidateShape(const ShapeDesc& s, Vec3 scale) {
  if (!IsFinite(scale)) return MakeError("collider scale is not finite");
  if (!IsFinite(s.center)) return MakeError("collider centre is not finite");
  switch (s.type) {
    case ShapeType::Box:
      if (!IsFinite(s.size) || s.size.x < 0 || s.size.y < 0 || s.size.z < 0)
        return MakeError(fmt::format("box size ({}, {}, {}) must be finite and not negative", s.size.x, s.size.y, s.size.z));
      break;
    case ShapeType::Sphere:
      if (!Finite(s.radius) || s.radius < 0) return MakeError(fmt::format("sphere radius {} must be finite and not negative", s.radius));
      break;
    case ShapeType::Capsule:
      if (!Finite(s.radius) || s.radius <= 0) return MakeError(fmt::format("capsule radius {} must be finite and positive", s.radius));
      if (!Finite(s.height) || s.height < 0) return MakeError(fmt::format("capsule height {} must be finite and not negative", s.height));
      if (s.axis < 0 || s.axis > 2) return MakeError(fmt::format("capsule direction {} must be 0 (x), 1 (y) or 2 (z)", s.axis));
      break;
    case ShapeType::ConvexHull: {
      if (s.points.empty()) return MakeError("convex hull has no points");
      Vec3 lo(s.points[0]), hi(s.points[0]);
      for (const Vec3& p : s.points) {
        if (!IsFinite(p)) return MakeError("convex hull has a non-finite point");
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      if (glm::length(hi - lo) < 1e-4f) return MakeError("convex hull is degenerate: all points coincide");
      break;
    }
    case ShapeType::TriangleMesh: {
      if (s.indices.empty() || s.indices.size() % 3 != 0)
        return MakeError(fmt::format("triangle mesh needs a multiple of 3 indices, has {}", s.indices.size()));
      for (const Vec3& p : s.points)
        if (!IsFinite(p)) return MakeError("triangle mesh has a non-finite vertex");
      for (uint32_t i : s.indices)
        if (i >= s.points.size())
          return MakeError(fmt::format("triangle mesh index {} is past its {} vertices", i, s.points.size()));
      break;
    }
  }
  return {};
}

}  // namespace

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
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
      auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
      int f0 = o0->getUserIndex(), f1 = o1->getUserIndex();
      if ((f0 | f1) & kEmpty) return false;
      bool t0 = f0 & kTrigger, t1 = f1 & kTrigger;
      if (t0 && t1) return false;
      if (t0 || t1) {
        // A trigger does not report the body it rides on.
        const btCollisionObject* t = t0 ? o0 : o1;
        const btCollisionObject* o = t0 ? o1 : o0;
        int of = t0 ? f1 : f0;
        return !((of & kIsBody) && t->getUserIndex3() == o->getUserIndex2() + 1);
      }
      return ((f0 | f1) & kDynamic) != 0;
    }
  };

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  Filter filter;
  Vec3 gravity{0, -9.81f, 0};

  IdPool<ColliderId> colliderIds;
  std::vector<ColliderRec> colliders;  // by id index
  IdPool<BodyId> bodyIds;
  std::vector<BodyRec> bodies;  // by id index
  std::vector<Pair> pairs, scratch;
  std::vector<ContactEvent> pending;
  std::vector<BodyId> resets;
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
  Status BuildShape(ColliderRec& c) {
    const ShapeDesc& s = c.shapeDesc;
    Vec3 sc = AbsScale(c.scale);
    std::unique_ptr<btCollisionShape> shape;
    switch (s.type) {
      case ShapeType::Box: {
        Vec3 half = glm::max(s.size * 0.5f * sc, Vec3(1e-4f));
        shape = std::make_unique<btBoxShape>(ToBt(half));
        break;
      }
      case ShapeType::Sphere: {
        float r = std::max(s.radius * std::max({sc.x, sc.y, sc.z}), 1e-4f);
        shape = std::make_unique<btSphereShape>(r);
        break;
      }
      case ShapeType::Capsule: {
        int a = s.axis;
        float radial = std::max(sc[(a + 1) % 3], sc[(a + 2) % 3]);
        float r = std::max(s.radius * radial, 1e-4f);
        float h = s.height * sc[a];
        float cyl = std::max(0.f, h - 2 * r);
        if (a == 0) shape = std::make_unique<btCapsuleShapeX>(r, cyl);
        else if (a == 1) shape = std::make_unique<btCapsuleShape>(r, cyl);
        else shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
        break;
      }
      case ShapeType::ConvexHull: {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const Vec3& p : s.points) hull->addPoint(ToBt(p * c.scale), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        shape = std::move(hull);
        break;
      }
      case ShapeType::TriangleMesh: {
        std::vector<btScalar> verts;
        std::vector<int> idx;
        verts.reserve(s.points.size() * 3);
        for (const Vec3& p : s.points) {
          Vec3 q = p * c.scale;
          verts.insert(verts.end(), {q.x, q.y, q.z});
        }
        for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
          Vec3 p0 = s.points[s.indices[t]] * c.scale, p1 = s.points[s.indices[t + 1]] * c.scale,
               p2 = s.points[s.indices[t + 2]] * c.scale;
          if (glm::length(glm::cross(p1 - p0, p2 - p0)) < 1e-10f) continue;  // zero area: skip
          idx.insert(idx.end(), {int(s.indices[t]), int(s.indices[t + 1]), int(s.indices[t + 2])});
        }
        if (idx.empty()) return MakeError("triangle mesh is degenerate: every triangle has zero area");
        c.meshVertices = std::move(verts);
        c.meshIndices = std::move(idx);
        c.meshArray = std::make_unique<btTriangleIndexVertexArray>(
            int(c.meshIndices.size() / 3), c.meshIndices.data(), int(3 * sizeof(int)), int(c.meshVertices.size() / 3),
            c.meshVertices.data(), int(3 * sizeof(btScalar)));
        shape = std::make_unique<btBvhTriangleMeshShape>(c.meshArray.get(), true);
        break;
      }
    }
    c.shape = std::move(shape);
    return {};
  }

  btTransform CenterOffset(const ColliderRec& c) const {
    return btTransform(btQuaternion::getIdentity(), ToBt(c.shapeDesc.center * c.scale));
  }

  // --- standalone objects --------------------------------------------------

  int StandaloneGroup(const ColliderRec& c) const { return int(1u << c.layer); }

  void RemoveStandalone(ColliderRec& c) {
    if (c.object && c.inWorld) world.removeCollisionObject(c.object.get());
    c.inWorld = false;
  }

  void AddStandalone(uint32_t index) {
    ColliderRec& c = colliders[index];
    if (!c.object) c.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *c.object;
    o.setCollisionShape(c.shape.get());
    o.setWorldTransform(ToBt(c.position, c.rotation) * CenterOffset(c));
    int flags = kIsCollider | (c.trigger ? kTrigger : 0);
    o.setUserIndex(flags);
    o.setUserIndex2(int(index));
    o.setUserIndex3(c.body ? int(c.body.index) + 1 : 0);
    if (c.trigger) {
      o.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      o.setActivationState(DISABLE_DEACTIVATION);
    } else {
      o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    world.addCollisionObject(&o, StandaloneGroup(c), -1);
    c.inWorld = true;
  }

  // --- bodies -------------------------------------------------------------

  /// Rebuilds a body's compound from its enabled solid colliders and puts
  /// it back into the world (refreshing its broadphase pairs).
  void RebuildBody(uint32_t index) {
    BodyRec& b = bodies[index];
    btRigidBody& rb = *b.rb;
    if (rb.isInWorld()) world.removeRigidBody(&rb);
    auto compound = std::make_unique<btCompoundShape>();
    b.children.clear();
    uint32_t group = 0;
    for (uint32_t ci : b.attached) {
      ColliderRec& c = colliders[ci];
      if (!c.enabled || c.trigger || !c.shape) continue;
      compound->addChildShape(ToBt(c.position, c.rotation) * CenterOffset(c), c.shape.get());
      b.children.push_back(ci);
      group |= 1u << c.layer;
    }
    bool empty = b.children.empty();
    if (empty) {
      // Keeps the body integrating with a sensible inertia while it touches nothing.
      compound->addChildShape(btTransform::getIdentity(), &emptyShape);
      group = 0;
    }
    rb.setCollisionShape(compound.get());
    b.compound = std::move(compound);

    int flags = kIsBody | (b.kinematic ? kKinematic : kDynamic) | (empty ? kEmpty : 0);
    rb.setUserIndex(flags);
    rb.setUserIndex2(int(index));
    if (b.kinematic) {
      rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                           ~btCollisionObject::CF_STATIC_OBJECT);
      rb.setMassProps(0, btVector3(0, 0, 0));
      rb.setLinearVelocity(btVector3(0, 0, 0));
      rb.setAngularVelocity(btVector3(0, 0, 0));
      rb.forceActivationState(DISABLE_DEACTIVATION);
    } else {
      rb.setCollisionFlags(rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
      btVector3 inertia(0, 0, 0);
      b.compound->calculateLocalInertia(b.mass, inertia);
      rb.setMassProps(b.mass, inertia);
      if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
      rb.activate(true);
    }
    rb.updateInertiaTensor();
    ApplyGravity(b);
    rb.setDamping(0, 0);  // drag is applied by Step with our own formula
    world.addRigidBody(&rb, int(group), -1);
    // addRigidBody may reset gravity; ours is per body.
    ApplyGravity(b);
  }

  void ApplyGravity(BodyRec& b) {
    b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.rb->setGravity(b.useGravity && !b.kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
  }

  // --- contact pairs ------------------------------------------------------

  /// Queues exits for every pair a removed collider was part of.
  void ExitPairsOf(uint32_t ci) {
    const ColliderRec& c = colliders[ci];
    uint32_t code = ci;  // standalone object code
    bool standalone = Standalone(c);
    auto out = pairs.begin();
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      bool involved = it->type == 0 ? (it->a == ci || it->b == ci)
                                    : (standalone && (it->a == code || it->b == code));
      if (involved) {
        ContactEvent e;
        e.kind = it->type == 0 ? ContactKind::TriggerExit : ContactKind::CollisionExit;
        e.a = it->ca;
        e.b = it->cb;
        e.point = it->point;
        e.normal = it->normal;
        pending.push_back(e);
      } else {
        *out++ = *it;
      }
    }
    pairs.erase(out, pairs.end());
  }

  void ExitPairsOfBody(uint32_t bi) {
    uint32_t code = 0x80000000u | bi;
    auto out = pairs.begin();
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      if (it->type == 1 && (it->a == code || it->b == code)) {
        ContactEvent e;
        e.kind = ContactKind::CollisionExit;
        e.a = it->ca;
        e.b = it->cb;
        pending.push_back(e);
      } else {
        *out++ = *it;
      }
    }
    pairs.erase(out, pairs.end());
  }

  Vec3 VelocityOf(const btCollisionObject* o, const btVector3& at) const {
    if (const btRigidBody* rb = btRigidBody::upcast(o)) return FromBt(rb->getVelocityInLocalPoint(at - rb->getCenterOfMassPosition()));
    return Vec3(0);
  }

  void Gather(std::vector<ContactEvent>& events) {
    scratch.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      int np = m->getNumContacts();
      if (np == 0) continue;
      const btCollisionObject* o0 = m->getBody0();
      const btCollisionObject* o1 = m->getBody1();
      int f0 = o0->getUserIndex(), f1 = o1->getUserIndex();
      if ((f0 | f1) & kTrigger) {
        bool trigIs0 = f0 & kTrigger;
        const btCollisionObject* t = trigIs0 ? o0 : o1;
        const btCollisionObject* o = trigIs0 ? o1 : o0;
        uint32_t tc = uint32_t(t->getUserIndex2());
        for (int j = 0; j < np; ++j) {
          const btManifoldPoint& p = m->getContactPoint(j);
          if (p.getDistance() > 0) continue;
          int oc = ColliderOf(o, trigIs0 ? p.m_index1 : p.m_index0);
          if (oc < 0) continue;
          Pair pr;
          pr.type = 0;
          pr.a = tc;
          pr.b = uint32_t(oc);
          pr.ca = IdOf(tc);
          pr.cb = IdOf(uint32_t(oc));
          pr.point = FromBt(p.getPositionWorldOnB());
          pr.normal = FromBt(p.m_normalWorldOnB) * (trigIs0 ? 1.f : -1.f);
          pr.relVel = Vec3(0);
          scratch.push_back(pr);
        }
        continue;
      }
      for (int j = 0; j < np; ++j) {
        const btManifoldPoint& p = m->getContactPoint(j);
        if (p.getDistance() > kTouchTolerance) continue;
        // Order the pair by object code so the key is stable.
        uint32_t k0 = ObjectCode(o0), k1 = ObjectCode(o1);
        bool swap = k1 < k0;
        int c0 = ColliderOf(o0, p.m_index0), c1 = ColliderOf(o1, p.m_index1);
        if (c0 < 0 || c1 < 0) break;
        Pair pr;
        pr.type = 1;
        pr.a = swap ? k1 : k0;
        pr.b = swap ? k0 : k1;
        pr.ca = IdOf(uint32_t(swap ? c1 : c0));
        pr.cb = IdOf(uint32_t(swap ? c0 : c1));
        pr.point = FromBt(p.getPositionWorldOnB());
        Vec3 nB = FromBt(p.m_normalWorldOnB);  // points from o1 towards o0
        pr.normal = swap ? -nB : nB;
        Vec3 rel = VelocityOf(o0, p.getPositionWorldOnA()) - VelocityOf(o1, p.getPositionWorldOnB());
        pr.relVel = swap ? -rel : rel;
        scratch.push_back(pr);
        break;
      }
    }
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end(), [](const Pair& x, const Pair& y) { return x.SameKey(y); }),
                  scratch.end());

    auto emit = [&](ContactKind k, const Pair& p) {
      ContactEvent e;
      e.kind = k;
      e.a = p.ca;
      e.b = p.cb;
      e.point = p.point;
      e.normal = p.normal;
      e.relativeVelocity = p.relVel;
      events.push_back(e);
    };
    size_t i = 0, j = 0;
    while (i < pairs.size() || j < scratch.size()) {
      if (j == scratch.size() || (i < pairs.size() && pairs[i] < scratch[j])) {
        emit(pairs[i].type == 0 ? ContactKind::TriggerExit : ContactKind::CollisionExit, pairs[i]);
        ++i;
      } else if (i == pairs.size() || scratch[j] < pairs[i]) {
        emit(scratch[j].type == 0 ? ContactKind::TriggerEnter : ContactKind::CollisionEnter, scratch[j]);
        ++j;
      } else {
        if (scratch[j].type == 0) emit(ContactKind::TriggerStay, scratch[j]);
        else {
          // Keep the colliders named at enter so the exit names the same pair.
          scratch[j].ca = pairs[i].ca;
          scratch[j].cb = pairs[i].cb;
        }
        ++i;
        ++j;
      }
    }
    pairs.swap(scratch);
  }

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

namespace {

struct ClosestRay : btCollisionWorld::RayResultCallback {
  const PhysicsScene::Impl& impl;
  uint32_t mask;
  bool triggers;
  int collider = -1;
  btVector3 normal{0, 0, 0};
  ClosestRay(const PhysicsScene::Impl& i, uint32_t m, bool t) : impl(i), mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return PhysicsScene::Impl::ProxyPasses(p, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    int c = impl.ColliderOf(r.m_collisionObject, child);
    if (!impl.Accept(c, mask)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    collider = c;
    normal = normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct AllRay : btCollisionWorld::RayResultCallback {
  const PhysicsScene::Impl& impl;
  uint32_t mask;
  bool triggers;
  struct H {
    int collider;
    float fraction;
    btVector3 normal;
  };
  ScratchVector<H>& hits;
  AllRay(const PhysicsScene::Impl& i, uint32_t m, bool t, ScratchVector<H>& h) : impl(i), mask(m), triggers(t), hits(h) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return PhysicsScene::Impl::ProxyPasses(p, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // Bodies report their child index; meshes report a triangle index, which
    // ColliderOf ignores for standalone colliders.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    int c = impl.ColliderOf(r.m_collisionObject, child);
    if (!impl.Accept(c, mask)) return m_closestHitFraction;
    btVector3 n = normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hits.push_back(H{c, float(r.m_hitFraction), n});
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;  // keep looking
  }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  const PhysicsScene::Impl& impl;
  uint32_t mask;
  bool triggers;
  bool all;
  int collider = -1;
  btVector3 normal{0, 0, 0}, point{0, 0, 0};
  ScratchVector<std::pair<float, uint32_t>>* touched = nullptr;
  SweepCallback(const PhysicsScene::Impl& i, uint32_t m, bool t, bool a) : impl(i), mask(m), triggers(t), all(a) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return PhysicsScene::Impl::ProxyPasses(p, mask, triggers); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    int c = impl.ColliderOf(r.m_hitCollisionObject, child);
    if (!impl.Accept(c, mask)) return m_closestHitFraction;
    if (all) {
      touched->emplace_back(float(r.m_hitFraction), uint32_t(c));
      return m_closestHitFraction;
    }
    m_closestHitFraction = r.m_hitFraction;
    collider = c;
    point = r.m_hitPointLocal;
    normal = normalInWorld ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const PhysicsScene::Impl& impl;
  const btCollisionObject* self;
  uint32_t mask;
  bool triggers;
  ScratchVector<std::pair<float, uint32_t>>& out;
  OverlapCallback(const PhysicsScene::Impl& i, const btCollisionObject* s, uint32_t m, bool t,
                  ScratchVector<std::pair<float, uint32_t>>& o)
      : impl(i), self(s), mask(m), triggers(t), out(o) {}
  bool needsCollision(btBroadphaseProxy* p) const override { return PhysicsScene::Impl::ProxyPasses(p, mask, triggers); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    if (cp.getDistance() > 0) return 0;
    bool selfIs0 = w0->getCollisionObject() == self;
    const btCollisionObject* o = selfIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
    int c = impl.ColliderOf(o, selfIs0 ? i1 : i0);
    if (impl.Accept(c, mask)) out.emplace_back(0.f, uint32_t(c));
    return 0;
  }
};

bool ValidRay(Vec3 origin, Vec3 direction, float maxDistance, Vec3& dirOut, float& distOut) {
  if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance) || maxDistance <= 0) return false;
  float len = glm::length(direction);
  if (!(len > 1e-12f)) return false;
  dirOut = direction / len;
  distOut = std::min(maxDistance, kMaxRayDistance);
  return true;
}

}  // namespace

void PhysicsScene::Impl::Overlap(Vec3 center, float radius, uint32_t mask, bool triggers,
                                 ScratchVector<std::pair<float, uint32_t>>& found) {
  querySphere.setUnscaledRadius(std::max(radius, 1e-4f));
  queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCallback cb(*this, &queryObject, mask, triggers, found);
  world.contactTest(&queryObject, cb);
  querySphere.setUnscaledRadius(1.f);
}

// --- PhysicsScene -------------------------------------------------------------

namespace detail {
extern const bool kBulletMemoryPooled;
}

PhysicsScene::PhysicsScene(const PhysicsSettings& settings) : _settings(settings), _impl(std::make_unique<Impl>()) {
  WYRM_ASSERT(detail::kBulletMemoryPooled, "the physics allocator is installed before any scene");
  _impl->colliderIds.Reserve(512);
  _impl->bodyIds.Reserve(256);
  // A level's worth of moves and contacts, and of the library's pair and
  // island buffers, up front.
  _impl->colliders.reserve(512);
  _impl->pairs.reserve(512);
  _impl->scratch.reserve(512);
  _moved.reserve(256);
  _events.reserve(1024);
  // (Small blocks by the hundred: the pairs' child arrays and algorithms.)
  block_pool::Reserve(512, 256);
  block_pool::Reserve(256, 1024);
  block_pool::Reserve(96, 4096);
  block_pool::Reserve(8, 16384);  // a big compound's per-pair arrays
  if (settings.scratch) _impl->arena = settings.scratch;
  SetGravity(settings.gravity);
  // Only objects that move get their bounds refreshed: we do it on every move.
  _impl->world.setForceUpdateAllAabbs(false);
}

PhysicsScene::~PhysicsScene() {
  // Bullet objects reference shapes; take everything out of the world first.
  for (uint32_t i = 0; i < _impl->bodyIds.capacity(); ++i)
    if (Impl::BodyRec* b = _impl->Get(_impl->IdOfBody(i)); b && b->rb && b->rb->isInWorld()) _impl->world.removeRigidBody(b->rb.get());
  for (uint32_t i = 0; i < _impl->colliderIds.capacity(); ++i)
    if (Impl::ColliderRec* c = _impl->Get(_impl->IdOf(i))) _impl->RemoveStandalone(*c);
}

void PhysicsScene::SetGravity(Vec3 g) {
  if (!IsFinite(g)) return;
  _settings.gravity = g;
  _impl->gravity = g;
  _impl->world.setGravity(ToBt(g));
  for (uint32_t i = 0; i < _impl->bodyIds.capacity(); ++i)
    if (Impl::BodyRec* b = _impl->Get(_impl->IdOfBody(i))) _impl->ApplyGravity(*b);
}

Result<BodyId> PhysicsScene::CreateBody(const BodyDesc& d) {
  auto rot = CleanRotation(d.rotation);
  if (!IsFinite(d.position) || !rot) return MakeError("rigid body pose is not finite");
  if (!d.isKinematic && !(Finite(d.mass) && d.mass > 0))
    return MakeError(fmt::format("rigid body mass {} must be finite and positive", d.mass));
  if (!Finite(d.drag) || d.drag < 0 || !Finite(d.angularDrag) || d.angularDrag < 0)
    return MakeError("rigid body drag must be finite and not negative");
  BodyId id = _impl->bodyIds.Allocate();
  uint32_t index = id.index;
  if (_impl->bodies.size() < _impl->bodyIds.capacity()) _impl->bodies.resize(_impl->bodyIds.capacity());
  Impl::BodyRec& b = _impl->bodies[index];
  b.mass = Finite(d.mass) && d.mass > 0 ? d.mass : 1.f;
  b.drag = d.drag;
  b.angularDrag = d.angularDrag;
  b.useGravity = d.useGravity;
  b.kinematic = d.isKinematic;
  b.user = d.user;
  b.attached.clear();
  // Colliders enabled on it mid-level (drops) find room.
  b.attached.reserve(8);
  b.children.reserve(8);
  btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, &_impl->emptyShape);
  info.m_startWorldTransform = ToBt(d.position, *rot);
  b.rb = std::make_unique<btRigidBody>(info);
  b.lastGood = info.m_startWorldTransform;
  _impl->RebuildBody(index);
  return id;
}

void PhysicsScene::DestroyBody(BodyId id) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b) return;
  _impl->ExitPairsOfBody(id.index);
  btTransform pose = b->rb->getWorldTransform();
  if (b->rb->isInWorld()) _impl->world.removeRigidBody(b->rb.get());
  // Its colliders stay where the body left them, as standalone colliders.
  for (uint32_t ci : b->attached) {
    Impl::ColliderRec& c = _impl->colliders[ci];
    if (!c.trigger) {
      btTransform w = pose * ToBt(c.position, c.rotation);
      c.position = FromBt(w.getOrigin());
      c.rotation = FromBt(w.getRotation());
    }
    c.body = {};
    if (c.enabled) {
      _impl->RemoveStandalone(c);
      _impl->AddStandalone(ci);
    }
  }
  b->attached.clear();  // keeps its room for the slot's next body
  b->rb.reset();
  b->compound.reset();
  _impl->bodyIds.Free(id);
}

bool PhysicsScene::alive(BodyId id) const { return _impl->Get(id) != nullptr; }

bool PhysicsScene::SetBodyPose(BodyId id, Vec3 position, Quat rotation) {
  Impl::BodyRec* b = _impl->Get(id);
  auto rot = CleanRotation(rotation);
  if (!b || !IsFinite(position) || !rot) return false;
  btTransform t = ToBt(position, *rot);
  b->rb->setWorldTransform(t);
  if (!b->kinematic) {
    // A teleport, not a move: no velocity comes from it.
    b->rb->setInterpolationWorldTransform(t);
    b->rb->activate(true);
  }
  b->lastGood = t;
  _impl->world.updateSingleAabb(b->rb.get());
  return true;
}

Vec3 PhysicsScene::bodyPosition(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getWorldTransform().getOrigin()) : Vec3(0);
}

Quat PhysicsScene::bodyRotation(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getWorldTransform().getRotation()) : Quat(1, 0, 0, 0);
}

bool PhysicsScene::SetMass(BodyId id, float mass) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !Finite(mass) || mass <= 0) return false;
  b->mass = mass;
  if (!b->kinematic) {
    btVector3 inertia(0, 0, 0);
    b->compound->calculateLocalInertia(mass, inertia);
    b->rb->setMassProps(mass, inertia);
    b->rb->updateInertiaTensor();
    _impl->ApplyGravity(*b);
  }
  return true;
}

void PhysicsScene::SetKinematic(BodyId id, bool kinematic) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || b->kinematic == kinematic) return;
  b->kinematic = kinematic;
  _impl->RebuildBody(id.index);
  if (!kinematic) {
    // Bullet derives a velocity from the last kinematic moves; a body let go
    // starts at rest so the push it is given next decides its motion.
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
  }
}

bool PhysicsScene::isKinematic(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b && b->kinematic;
}

void PhysicsScene::SetUseGravity(BodyId id, bool useGravity) {
  if (Impl::BodyRec* b = _impl->Get(id)) {
    b->useGravity = useGravity;
    _impl->ApplyGravity(*b);
    if (useGravity && !b->kinematic) b->rb->activate(true);
  }
}

bool PhysicsScene::SetDrag(BodyId id, float drag, float angularDrag) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !Finite(drag) || drag < 0 || !Finite(angularDrag) || angularDrag < 0) return false;
  b->drag = drag;
  b->angularDrag = angularDrag;
  return true;
}

Vec3 PhysicsScene::velocity(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getLinearVelocity()) : Vec3(0);
}

Vec3 PhysicsScene::angularVelocity(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? FromBt(b->rb->getAngularVelocity()) : Vec3(0);
}

bool PhysicsScene::SetVelocity(BodyId id, Vec3 v) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(v) || b->kinematic) return false;
  b->rb->setLinearVelocity(ToBt(v));
  if (glm::dot(v, v) > 0) b->rb->activate(true);
  return true;
}

bool PhysicsScene::SetAngularVelocity(BodyId id, Vec3 w) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(w) || b->kinematic) return false;
  b->rb->setAngularVelocity(ToBt(w));
  if (glm::dot(w, w) > 0) b->rb->activate(true);
  return true;
}

bool PhysicsScene::AddForce(BodyId id, Vec3 f, ForceMode mode) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(f)) return false;
  if (b->kinematic) return true;  // kinematic bodies ignore forces
  btRigidBody& rb = *b->rb;
  switch (mode) {
    case ForceMode::Force: rb.applyCentralForce(ToBt(f)); break;
    case ForceMode::Acceleration: rb.applyCentralForce(ToBt(f * b->mass)); break;
    case ForceMode::Impulse: rb.applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + ToBt(f)); break;
  }
  rb.activate(true);
  return true;
}

bool PhysicsScene::AddTorque(BodyId id, Vec3 t, ForceMode mode) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !IsFinite(t)) return false;
  if (b->kinematic) return true;
  btRigidBody& rb = *b->rb;
  switch (mode) {
    case ForceMode::Force: rb.applyTorque(ToBt(t)); break;
    case ForceMode::Acceleration: rb.applyTorque(rb.getInvInertiaTensorWorld().inverse() * ToBt(t)); break;
    case ForceMode::Impulse: rb.applyTorqueImpulse(ToBt(t)); break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + ToBt(t)); break;
  }
  rb.activate(true);
  return true;
}

bool PhysicsScene::AddExplosionForce(BodyId id, float force, Vec3 center, float radius, float upwardsModifier,
                                     ForceMode mode) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || !Finite(force) || !IsFinite(center) || !Finite(radius) || radius < 0 || !Finite(upwardsModifier)) return false;
  Vec3 pos = FromBt(b->rb->getCenterOfMassPosition());
  float dist = glm::length(pos - center);
  if (radius > 0 && dist > radius) return true;
  float falloff = radius > 0 ? 1.f - dist / radius : 1.f;
  Vec3 d = pos - (center - Vec3(0, upwardsModifier, 0));
  float len = glm::length(d);
  Vec3 dir = len > 1e-6f ? d / len : kUp;
  return AddForce(id, dir * (force * falloff), mode);
}

void PhysicsScene::Sleep(BodyId id) {
  Impl::BodyRec* b = _impl->Get(id);
  if (!b || b->kinematic) return;
  b->rb->setLinearVelocity(btVector3(0, 0, 0));
  b->rb->setAngularVelocity(btVector3(0, 0, 0));
  b->rb->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsScene::WakeUp(BodyId id) {
  if (Impl::BodyRec* b = _impl->Get(id); b && !b->kinematic) b->rb->activate(true);
}

bool PhysicsScene::isSleeping(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b && !b->kinematic && b->rb->getActivationState() == ISLAND_SLEEPING;
}

uint64_t PhysicsScene::bodyUser(BodyId id) const {
  const Impl::BodyRec* b = _impl->Get(id);
  return b ? b->user : 0;
}

// --- colliders ----------------------------------------------------------------

Result<ColliderId> PhysicsScene::CreateCollider(const ColliderDesc& d) {
  if (Status s = ValidateShape(d.shape, d.scale); !s) return MakeError(s.error());
  auto rot = CleanRotation(d.rotation);
  if (!IsFinite(d.position) || !rot) return MakeError("collider pose is not finite");
  if (d.layer < 0 || d.layer > 31) return MakeError(fmt::format("collider layer {} is outside 0..31", d.layer));
  if (d.body && !_impl->Get(d.body)) return MakeError("collider body is gone");
  if (d.body && !d.isTrigger && d.shape.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  ColliderId id = _impl->colliderIds.Allocate();
  uint32_t index = id.index;
  if (_impl->colliders.size() < _impl->colliderIds.capacity()) _impl->colliders.resize(_impl->colliderIds.capacity());
  Impl::ColliderRec& c = _impl->colliders[index];
  c.shapeDesc = d.shape;
  c.scale = d.scale;
  if (Status s = _impl->BuildShape(c); !s) {
    c.shapeDesc = {};
    _impl->colliderIds.Free(id);
    return MakeError(s.error());
  }
  c.position = d.position;
  c.rotation = *rot;
  c.body = d.body;
  c.trigger = d.isTrigger;
  c.enabled = d.enabled;
  c.layer = d.layer;
  c.user = d.user;
  c.inWorld = false;
  if (c.body) _impl->Get(c.body)->attached.push_back(index);
  if (c.enabled) {
    if (_impl->Standalone(c)) _impl->AddStandalone(index);
    else _impl->RebuildBody(c.body.index);
  }
  return id;
}

void PhysicsScene::DestroyCollider(ColliderId id) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return;
  _impl->ExitPairsOf(id.index);
  _impl->RemoveStandalone(*c);
  if (Impl::BodyRec* b = _impl->Get(c->body)) {
    std::erase(b->attached, id.index);
    if (c->enabled && !c->trigger) _impl->RebuildBody(c->body.index);
  }
  c->object.reset();
  c->shape.reset();
  c->meshArray.reset();
  c->meshVertices.clear();
  c->meshIndices.clear();
  c->shapeDesc = {};
  c->body = {};
  _impl->colliderIds.Free(id);
}

bool PhysicsScene::alive(ColliderId id) const { return _impl->Get(id) != nullptr; }

void PhysicsScene::SetColliderEnabled(ColliderId id, bool enabled) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c || c->enabled == enabled) return;
  if (!enabled) _impl->ExitPairsOf(id.index);
  c->enabled = enabled;
  if (_impl->Standalone(*c)) {
    if (enabled) _impl->AddStandalone(id.index);
    else _impl->RemoveStandalone(*c);
  } else {
    _impl->RebuildBody(c->body.index);
  }
}

bool PhysicsScene::colliderEnabled(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c && c->enabled;
}

bool PhysicsScene::SetColliderPose(ColliderId id, Vec3 position, Quat rotation) {
  Impl::ColliderRec* c = _impl->Get(id);
  auto rot = CleanRotation(rotation);
  if (!c || !IsFinite(position) || !rot) return false;
  c->position = position;
  c->rotation = *rot;
  if (_impl->Standalone(*c)) {
    if (c->inWorld) {
      c->object->setWorldTransform(ToBt(position, *rot) * _impl->CenterOffset(*c));
      _impl->world.updateSingleAabb(c->object.get());
    }
  } else if (c->enabled) {
    Impl::BodyRec& b = _impl->bodies[c->body.index];
    for (size_t i = 0; i < b.children.size(); ++i)
      if (b.children[i] == id.index) {
        b.compound->updateChildTransform(int(i), ToBt(position, *rot) * _impl->CenterOffset(*c), true);
        _impl->world.updateSingleAabb(b.rb.get());
      }
  }
  return true;
}

Status PhysicsScene::SetColliderShape(ColliderId id, const ShapeDesc& shape, Vec3 scale) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return MakeError("collider is gone");
  if (Status s = ValidateShape(shape, scale); !s) return s;
  if (c->body && !c->trigger && shape.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  Impl::ColliderRec trial;
  trial.shapeDesc = shape;
  trial.scale = scale;
  if (Status s = _impl->BuildShape(trial); !s) return s;
  bool standalone = _impl->Standalone(*c);
  bool wasIn = c->inWorld;
  if (standalone) _impl->RemoveStandalone(*c);
  else if (c->enabled && _impl->bodies[c->body.index].rb->isInWorld()) _impl->world.removeRigidBody(_impl->bodies[c->body.index].rb.get());
  c->shapeDesc = shape;
  c->scale = scale;
  c->shape = std::move(trial.shape);
  c->meshArray = std::move(trial.meshArray);
  c->meshVertices = std::move(trial.meshVertices);
  c->meshIndices = std::move(trial.meshIndices);
  if (standalone) {
    if (wasIn) _impl->AddStandalone(id.index);
  } else {
    _impl->RebuildBody(c->body.index);
  }
  return {};
}

void PhysicsScene::SetColliderLayer(ColliderId id, int layer) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c || layer < 0 || layer > 31 || c->layer == layer) return;
  c->layer = layer;
  if (_impl->Standalone(*c)) {
    if (c->inWorld) c->object->getBroadphaseHandle()->m_collisionFilterGroup = _impl->StandaloneGroup(*c);
  } else if (c->enabled) {
    _impl->RebuildBody(c->body.index);
  }
}

Status PhysicsScene::SetColliderTrigger(ColliderId id, bool isTrigger) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return MakeError("collider is gone");
  if (c->trigger == isTrigger) return {};
  if (!isTrigger && c->body && c->shapeDesc.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  _impl->ExitPairsOf(id.index);
  bool wasStandalone = _impl->Standalone(*c);
  _impl->RemoveStandalone(*c);
  if (c->body && !isTrigger) {
    // Becoming solid on a body: its world pose becomes a pose in the body.
    const btTransform& bt = _impl->bodies[c->body.index].rb->getWorldTransform();
    btTransform local = bt.inverse() * ToBt(c->position, c->rotation);
    c->position = FromBt(local.getOrigin());
    c->rotation = FromBt(local.getRotation());
  } else if (c->body && isTrigger) {
    const btTransform& bt = _impl->bodies[c->body.index].rb->getWorldTransform();
    btTransform w = bt * ToBt(c->position, c->rotation);
    c->position = FromBt(w.getOrigin());
    c->rotation = FromBt(w.getRotation());
  }
  c->trigger = isTrigger;
  if (c->enabled) {
    if (_impl->Standalone(*c)) _impl->AddStandalone(id.index);
    if (c->body && (!wasStandalone || !_impl->Standalone(*c))) _impl->RebuildBody(c->body.index);
  }
  return {};
}

Status PhysicsScene::AttachCollider(ColliderId id, BodyId body, Vec3 position, Quat rotation) {
  Impl::ColliderRec* c = _impl->Get(id);
  if (!c) return MakeError("collider is gone");
  auto rot = CleanRotation(rotation);
  if (!IsFinite(position) || !rot) return MakeError("collider pose is not finite");
  if (body && !_impl->Get(body)) return MakeError("collider body is gone");
  if (body && !c->trigger && c->shapeDesc.type == ShapeType::TriangleMesh)
    return MakeError("a triangle mesh collider cannot move with a rigid body; use a convex hull");
  BodyId old = c->body;
  if (old == body) return SetColliderPose(id, position, *rot) ? Status{} : MakeError("collider pose is not finite");
  bool wasStandalone = _impl->Standalone(*c);
  if (wasStandalone) _impl->RemoveStandalone(*c);
  if (Impl::BodyRec* ob = _impl->Get(old)) std::erase(ob->attached, id.index);
  c->body = body;
  c->position = position;
  c->rotation = *rot;
  if (Impl::BodyRec* nb = _impl->Get(body)) nb->attached.push_back(id.index);
  if (!wasStandalone && _impl->Get(old)) _impl->RebuildBody(old.index);
  if (c->enabled) {
    if (_impl->Standalone(*c)) _impl->AddStandalone(id.index);
    else _impl->RebuildBody(body.index);
  }
  return {};
}

uint64_t PhysicsScene::colliderUser(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c ? c->user : 0;
}
BodyId PhysicsScene::colliderBody(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c ? c->body : BodyId{};
}
bool PhysicsScene::isTrigger(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c && c->trigger;
}
int PhysicsScene::colliderLayer(ColliderId id) const {
  const Impl::ColliderRec* c = _impl->Get(id);
  return c ? c->layer : 0;
}

// --- step -----------------------------------------------------------------------

void PhysicsScene::Step(float dt) {
  _events.clear();
  _moved.clear();
  _impl->resets.clear();
  if (!(dt > 0) || !Finite(dt)) return;
  auto& bodies = _impl->bodies;
  for (auto& b : bodies) {
    if (!b.rb || b.kinematic || !b.rb->isActive()) continue;
    if (b.drag > 0) b.rb->setLinearVelocity(b.rb->getLinearVelocity() * (1.f / (1.f + b.drag * dt)));
    if (b.angularDrag > 0) b.rb->setAngularVelocity(b.rb->getAngularVelocity() * (1.f / (1.f + b.angularDrag * dt)));
  }
  // Exactly one solver step of dt: Bullet's default arguments would drop
  // time at 0.02 s, so the step is spelled out.
  _impl->world.stepSimulation(dt, 1, dt);
  for (uint32_t i = 0; i < bodies.size(); ++i) {
    auto& b = bodies[i];
    if (!b.rb || b.kinematic || !b.rb->isActive()) continue;
    btTransform& t = b.rb->getWorldTransform();
    const btVector3& o = t.getOrigin();
    const btQuaternion q = t.getRotation();
    if (!std::isfinite(o.x()) || !std::isfinite(o.y()) || !std::isfinite(o.z()) || !std::isfinite(q.w())) {
      // The solver blew up (extreme forces): put the body back, still.
      b.rb->setWorldTransform(b.lastGood);
      b.rb->setInterpolationWorldTransform(b.lastGood);
      b.rb->setLinearVelocity(btVector3(0, 0, 0));
      b.rb->setAngularVelocity(btVector3(0, 0, 0));
      _impl->world.updateSingleAabb(b.rb.get());
      _impl->resets.push_back(_impl->IdOfBody(i));
    } else {
      b.lastGood = t;
    }
    _moved.push_back(_impl->IdOfBody(i));
  }
  _events.insert(_events.end(), _impl->pending.begin(), _impl->pending.end());
  _impl->pending.clear();
  _impl->Gather(_events);
}

void PhysicsScene::TakePendingEvents(std::vector<ContactEvent>& out) {
  out.insert(out.end(), _impl->pending.begin(), _impl->pending.end());
  _impl->pending.clear();
}

// --- queries --------------------------------------------------------------------

std::optional<RayHit> PhysicsScene::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                                            QueryTriggers triggers) const {
  Vec3 dir;
  float dist;
  if (!ValidRay(origin, direction, maxDistance, dir, dist)) return std::nullopt;
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * dist);
  ClosestRay cb(*_impl, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers));
  _impl->world.rayTest(from, to, cb);
  if (cb.collider < 0) return std::nullopt;
  RayHit h;
  h.distance = float(cb.m_closestHitFraction) * dist;
  h.point = origin + dir * h.distance;
  h.normal = FromBt(cb.normal.safeNormalize());
  h.collider = _impl->IdOf(uint32_t(cb.collider));
  h.body = _impl->colliders[cb.collider].body;
  return h;
}

void PhysicsScene::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, std::vector<RayHit>& out, uint32_t mask,
                              QueryTriggers triggers) const {
  out.clear();
  Vec3 dir;
  float dist;
  if (!ValidRay(origin, direction, maxDistance, dir, dist)) return;
  FrameArena::Scope scope(*_impl->arena);
  ScratchVector<AllRay::H> hits(_impl->arena);
  AllRay cb(*_impl, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers), hits);
  _impl->world.rayTest(ToBt(origin), ToBt(origin + dir * dist), cb);
  std::sort(hits.begin(), hits.end(), [](const AllRay::H& a, const AllRay::H& b) {
    return a.collider != b.collider ? a.collider < b.collider : a.fraction < b.fraction;
  });
  for (size_t i = 0; i < hits.size(); ++i) {
    if (i > 0 && hits[i].collider == hits[i - 1].collider) continue;  // nearest per collider
    RayHit h;
    h.distance = hits[i].fraction * dist;
    h.point = origin + dir * h.distance;
    btVector3 n = hits[i].normal;
    h.normal = FromBt(n.safeNormalize());
    h.collider = _impl->IdOf(uint32_t(hits[i].collider));
    h.body = _impl->colliders[hits[i].collider].body;
    out.push_back(h);
  }
  // Ties keep collider order; std::sort with the index as tie-break needs no
  // buffer, where stable_sort allocates one.
  std::sort(out.begin(), out.end(), [](const RayHit& a, const RayHit& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.collider.index < b.collider.index;
  });
}

void PhysicsScene::OverlapSphere(Vec3 center, float radius, std::vector<ColliderId>& out, uint32_t mask,
                                 QueryTriggers triggers) const {
  out.clear();
  if (!IsFinite(center) || !Finite(radius) || radius < 0) return;
  FrameArena::Scope scope(*_impl->arena);
  ScratchVector<std::pair<float, uint32_t>> found(_impl->arena);
  _impl->Overlap(center, radius, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers), found);
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (size_t i = 0; i < found.size(); ++i)
    if (i == 0 || found[i].second != found[i - 1].second) out.push_back(_impl->IdOf(found[i].second));
}

std::optional<RayHit> PhysicsScene::SphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                               uint32_t mask, QueryTriggers triggers) const {
  Vec3 dir;
  float dist;
  if (!ValidRay(origin, direction, maxDistance, dir, dist) || !Finite(radius) || radius <= 0) return std::nullopt;
  btSphereShape sphere(radius);
  SweepCallback cb(*_impl, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers), false);
  btTransform from(btQuaternion::getIdentity(), ToBt(origin)), to(btQuaternion::getIdentity(), ToBt(origin + dir * dist));
  _impl->world.convexSweepTest(&sphere, from, to, cb);
  if (cb.collider < 0) return std::nullopt;
  RayHit h;
  h.distance = float(cb.m_closestHitFraction) * dist;
  h.point = FromBt(cb.point);
  h.normal = FromBt(cb.normal.safeNormalize());
  h.collider = _impl->IdOf(uint32_t(cb.collider));
  h.body = _impl->colliders[cb.collider].body;
  return h;
}

void PhysicsScene::SweepTouches(Vec3 from, Vec3 to, float radius, std::vector<ColliderId>& out, uint32_t mask,
                                QueryTriggers triggers) const {
  out.clear();
  if (!IsFinite(from) || !IsFinite(to) || !Finite(radius) || radius < 0) return;
  bool trig = _impl->WantTriggers(triggers, _settings.queriesHitTriggers);
  FrameArena::Scope scope(*_impl->arena);
  ScratchVector<std::pair<float, uint32_t>> touched(_impl->arena);
  Vec3 d = to - from;
  float len = glm::length(d);
  if (len > 1e-6f) {
    if (radius <= 0) {
      ScratchVector<AllRay::H> hits(_impl->arena);
      AllRay cb(*_impl, mask, trig, hits);
      _impl->world.rayTest(ToBt(from), ToBt(to), cb);
      for (auto& h : hits) touched.emplace_back(h.fraction, uint32_t(h.collider));
    } else {
      btSphereShape sphere(radius);
      SweepCallback cb(*_impl, mask, trig, true);
      cb.touched = &touched;
      _impl->world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), ToBt(from)),
                                   btTransform(btQuaternion::getIdentity(), ToBt(to)), cb);
    }
  }
  _impl->Overlap(to, std::max(radius, 1e-3f), mask, trig, touched);
  std::sort(touched.begin(), touched.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (size_t i = 0; i < touched.size(); ++i)
    if (i == 0 || touched[i].second != touched[i - 1].second) out.push_back(_impl->IdOf(touched[i].second));
}

void PhysicsScene::SetQueryFilter(ColliderFilter filter, const void* context) {
  _impl->queryFilter = filter;
  _impl->queryContext = context;
}

const std::vector<BodyId>& PhysicsScene::resetBodies() const { return _impl->resets; }

size_t PhysicsScene::bodyCount() const { return _impl->bodyIds.liveCount(); }
size_t PhysicsScene::colliderCount() const { return _impl->colliderIds.liveCount(); }
void* PhysicsScene::nativeWorld() const { return &_impl->world; }

}  // namespace wyrm
