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
  block_pool::TopUp(1024, 256);  // thirty ragdolls piled up meet in many pairs at once
  block_pool::TopUp(256, 1024);
  block_pool::TopUp(96, 4096);
  block_pool::TopUp(8, 16384);  // a big compound's per-pair arrays
}

PhysicsScene::~PhysicsScene() {
  // Bullet objects reference shapes; take everything out of the world first.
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

size_t PhysicsScene::bodyCount() const { return _impl->bodyIds.liveCount(); }
size_t PhysicsScene::colliderCount() const { return _impl->colliderIds.liveCount(); }
void* PhysicsScene::nativeWorld() const { return &_impl->world; }

}  // namespace wyrm
