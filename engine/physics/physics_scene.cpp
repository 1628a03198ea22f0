// PhysicsScene: the library world, its lifetime and settings. Bodies and the
// step, shapes, contacts, queries and joints each have their own source file.
#include "engine/physics/scene_impl.h"

#include "engine/core/assert.h"
#include "engine/core/block_pool.h"

namespace wyrm {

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
  _impl->pending.reserve(512);  // a group put away at once leaves all its contacts together
  _impl->scratch.reserve(512);
  _impl->buried.reserve(512);    // thirty soldiers' limbs and gear put away together
  _impl->toPlace.reserve(1024);
  for (auto* v : {&_impl->grouped, &_impl->groupedOther, &_impl->groupWalk}) v->reserve(64);
  _impl->ungrouped.reserve(1024);  // thirty skeletons' joints put away together
  _impl->steppedOrder.reserve(1024);
  _moved.reserve(256);
  _events.reserve(1024);
  _impl->pending.reserve(256);
  TopUpBlockPool();
  if (settings.scratch) _impl->arena = settings.scratch;
  SetGravity(settings.gravity);
  gDeactivationTime = kTimeToSleep;
  // Only objects that move get their bounds refreshed: we do it on every move.
  _impl->world.setForceUpdateAllAabbs(false);
}

void PhysicsScene::TopUpBlockPool() {
  // (Small blocks by the hundred: the pairs' child arrays and algorithms.)
  // Thirty ragdolls piled up meet in many pairs at once: such a burst can take
  // more than half of 1024 blocks of a small class, and the pool then refilled
  // in its busiest frame.
  block_pool::TopUp(2048, 256);
  block_pool::TopUp(256, 1024);
  block_pool::TopUp(96, 4096);
  block_pool::TopUp(8, 16384);  // a big compound's per-pair arrays
}

PhysicsScene::~PhysicsScene() {
  // Bullet objects reference shapes; take everything out of the world first.
  _impl->Settle();
  for (uint32_t i = 0; i < _impl->jointIds.capacity(); ++i) _impl->RemoveJoint(_impl->jointIds.IdAt(i));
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

void PhysicsScene::SetLayerCollision(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31 || layersCollide(a, b) == collide) return;
  _impl->Settle();  // remaking a buried body's proxy would leave its pairs behind
  auto& masks = _impl->filter.layerMasks;
  const uint32_t bitA = 1u << a, bitB = 1u << b;
  if (collide) {
    masks[a] |= bitB;
    masks[b] |= bitA;
    // Pairs refused so far are found again once their proxies are remade.
    btCollisionObjectArray& objects = _impl->world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
      if (btBroadphaseProxy* p = objects[i]->getBroadphaseHandle(); p && (uint32_t(p->m_collisionFilterGroup) & (bitA | bitB)))
        _impl->world.refreshBroadphaseProxy(objects[i]);
    return;
  }
  masks[a] &= ~bitB;
  masks[b] &= ~bitA;
  _impl->DropRefusedPairs();
}

void PhysicsScene::Impl::DropRefusedPairs() {
  struct Drop : btOverlapCallback {
    const Filter* filter;
    bool processOverlap(btBroadphasePair& p) override { return !filter->needBroadphaseCollision(p.m_pProxy0, p.m_pProxy1); }
  } drop;
  drop.filter = &filter;
  pairCache.processAllOverlappingPairs(&drop, &dispatcher);
}

bool PhysicsScene::layersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return true;
  return (_impl->filter.layerMasks[a] >> b) & 1u;
}

size_t PhysicsScene::bodyCount() const { return _impl->bodyIds.liveCount(); }
size_t PhysicsScene::colliderCount() const { return _impl->colliderIds.liveCount(); }
void* PhysicsScene::nativeWorld() const {
  _impl->Settle();
  return &_impl->world;
}

}  // namespace wyrm
