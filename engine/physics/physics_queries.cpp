// Ray, sphere and sweep queries with layer masks and the trigger setting.
#include "engine/physics/scene_impl.h"

#include <algorithm>

namespace wyrm {

namespace {

// Answers ray, overlap and sweep queries through library callbacks that filter twice:
// needsCollision rejects whole broadphase proxies, then Accept judges the single collider that was
// hit. The fraction a ray or sweep callback returns bounds the rest of the search, so closest-hit
// queries shrink it and collecting ones leave it alone. Queries with valid input call Settle
// before searching the world. Collecting queries gather into arena scratch, sort by collider and
// drop repeats, because one collider can be reported many times.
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

// Collects each accepted hit, repeats included; RaycastAll reduces them to the nearest per
// collider.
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
    // Returning the unchanged fraction skips this hit without hiding others along the ray.
    if (!impl.Accept(c, mask)) return m_closestHitFraction;
    btVector3 n = normalInWorld ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hits.push_back(H{c, float(r.m_hitFraction), n});
    // Set so that the base class's hasHit() tells the truth, though no closest fraction is kept.
    m_collisionObject = r.m_collisionObject;
    return m_closestHitFraction;  // keep looking
  }
};

// Works in two modes. With all set, each accepted hit is appended to touched, which must point at
// a list before the sweep starts. Otherwise only the closest hit is kept, and collider stays -1
// when there is none.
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
    // Despite its name, the library gives this point in world space, so it needs no transform,
    // unlike the normal.
    point = r.m_hitPointLocal;
    normal = normalInWorld ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

// Collects the colliders that the query object penetrates. An overlap has no position along a
// path, so the fraction is stored as 0, and a collider appears once per contact point until the
// caller removes repeats.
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
    // The library also reports points that are merely close; a positive distance means the
    // surfaces are still apart.
    if (cp.getDistance() > 0) return 0;
    // The library may pass the query object on either side, so the other object and its child
    // index are picked by comparing with self.
    bool selfIs0 = w0->getCollisionObject() == self;
    const btCollisionObject* o = selfIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
    int c = impl.ColliderOf(o, selfIs0 ? i1 : i0);
    if (impl.Accept(c, mask)) out.emplace_back(0.f, uint32_t(c));
    return 0;
  }
};

// Checks a ray and normalises it; dirOut and distOut are written only on success. An infinite
// maxDistance is accepted and clamped: direction (0, 0, 5) with infinity gives (0, 0, 1) and
// kMaxRayDistance. NaN, zero and negative distances are refused.
bool ValidRay(Vec3 origin, Vec3 direction, float maxDistance, Vec3& dirOut, float& distOut) {
  if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance) || maxDistance <= 0) return false;
  float len = glm::length(direction);
  // Too short a direction cannot be normalised; the negated test would also refuse a NaN length.
  if (!(len > 1e-12f)) return false;
  dirOut = direction / len;
  distOut = std::min(maxDistance, kMaxRayDistance);
  return true;
}

}  // namespace

// Appends to found without clearing it, which lets SweepTouches add the end position to the hits
// of its path. The sphere and query object are members shared by calls, so two overlaps on one
// scene must not run at the same time.
void PhysicsScene::Impl::Overlap(Vec3 center, float radius, uint32_t mask, bool triggers,
                                 ScratchVector<std::pair<float, uint32_t>>& found) {
  Settle();
  // OverlapSphere allows radius 0, so a small floor keeps the shape from collapsing to a point.
  querySphere.setUnscaledRadius(std::max(radius, 1e-4f));
  queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCallback cb(*this, &queryObject, mask, triggers, found);
  world.contactTest(&queryObject, cb);
  querySphere.setUnscaledRadius(1.f);
}

// --- queries --------------------------------------------------------------------

std::optional<RayHit> PhysicsScene::Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                                            QueryTriggers triggers) const {
  Vec3 dir;
  float dist;
  if (!ValidRay(origin, direction, maxDistance, dir, dist)) return std::nullopt;
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * dist);
  ClosestRay cb(*_impl, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers));
  _impl->Settle();
  _impl->world.rayTest(from, to, cb);
  if (cb.collider < 0) return std::nullopt;
  RayHit h;
  // The fraction runs from 0 to 1 over the clamped length: 0.25 of a ray of 40 is a distance of
  // 10.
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
  // Declared before hits, so the list is destroyed before the scope closes.
  FrameArena::Scope scope(*_impl->arena);
  ScratchVector<AllRay::H> hits(_impl->arena);
  AllRay cb(*_impl, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers), hits);
  _impl->Settle();
  _impl->world.rayTest(ToBt(origin), ToBt(origin + dir * dist), cb);
  // Puts the nearest hit of each collider first in its run. Hits (7, 0.5), (3, 0.4), (7, 0.2)
  // become (3, 0.4), (7, 0.2), (7, 0.5), and the loop skips the last. With a length of 10 the
  // distances are 4 and 2, so the final sort puts collider 7 first.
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

// The result holds each collider once, in index order rather than by distance. Invalid input
// leaves the list empty.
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
  // Radius 0 is refused here, whereas OverlapSphere and SweepTouches accept it.
  if (!ValidRay(origin, direction, maxDistance, dir, dist) || !Finite(radius) || radius <= 0) return std::nullopt;
  btSphereShape sphere(radius);
  SweepCallback cb(*_impl, mask, _impl->WantTriggers(triggers, _settings.queriesHitTriggers), false);
  btTransform from(btQuaternion::getIdentity(), ToBt(origin)), to(btQuaternion::getIdentity(), ToBt(origin + dir * dist));
  _impl->Settle();
  _impl->world.convexSweepTest(&sphere, from, to, cb);
  if (cb.collider < 0) return std::nullopt;
  RayHit h;
  // This is how far the sphere's centre travels, while point lies on the surface it touched, so
  // the point is generally not origin + dir * distance.
  h.distance = float(cb.m_closestHitFraction) * dist;
  h.point = FromBt(cb.point);
  h.normal = FromBt(cb.normal.safeNormalize());
  h.collider = _impl->IdOf(uint32_t(cb.collider));
  h.body = _impl->colliders[cb.collider].body;
  return h;
}

// Finds what a sphere touches on its way from one point to another, including where it ends. The
// path and the end position are searched separately into one list, which is then reduced to one
// entry per collider in index order, not in the order of touching.
void PhysicsScene::SweepTouches(Vec3 from, Vec3 to, float radius, std::vector<ColliderId>& out, uint32_t mask,
                                QueryTriggers triggers) const {
  out.clear();
  if (!IsFinite(from) || !IsFinite(to) || !Finite(radius) || radius < 0) return;
  bool trig = _impl->WantTriggers(triggers, _settings.queriesHitTriggers);
  FrameArena::Scope scope(*_impl->arena);
  ScratchVector<std::pair<float, uint32_t>> touched(_impl->arena);
  Vec3 d = to - from;
  float len = glm::length(d);
  // With almost no movement there is no path to sweep, and the overlap at the end does all the
  // work.
  if (len > 1e-6f) {
    // Negative radii were refused above, so this is radius 0, which is traced as a ray instead of
    // a swept sphere.
    if (radius <= 0) {
      ScratchVector<AllRay::H> hits(_impl->arena);
      AllRay cb(*_impl, mask, trig, hits);
      _impl->Settle();
      _impl->world.rayTest(ToBt(from), ToBt(to), cb);
      for (auto& h : hits) touched.emplace_back(h.fraction, uint32_t(h.collider));
    } else {
      btSphereShape sphere(radius);
      SweepCallback cb(*_impl, mask, trig, true);
      // Needed before the sweep, because the callback writes through this pointer in its
      // collecting mode.
      cb.touched = &touched;
      _impl->Settle();
      _impl->world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), ToBt(from)),
                                   btTransform(btQuaternion::getIdentity(), ToBt(to)), cb);
    }
  }
  // Runs even when the path was skipped. A radius of 0 is raised to 0.001 here, so the end is
  // tested as a tiny sphere.
  _impl->Overlap(to, std::max(radius, 1e-3f), mask, trig, touched);
  std::sort(touched.begin(), touched.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (size_t i = 0; i < touched.size(); ++i)
    if (i == 0 || touched[i].second != touched[i - 1].second) out.push_back(_impl->IdOf(touched[i].second));
}

// Only the context pointer is stored, so the caller must keep what it points at alive until
// another call replaces it.
void PhysicsScene::SetQueryFilter(ColliderFilter filter, const void* context) {
  _impl->queryFilter = filter;
  _impl->queryContext = context;
}

}  // namespace wyrm
