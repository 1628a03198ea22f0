/*
 * Casts the main camera's ray through a screen point into the physics world and reports the struck
 * collider's object and point. The installer registers this picker as a world service, leaving an
 * existing one in place.
 */
#include "engine/ui/world_picker.h"

#include "engine/physics/collider.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"

namespace wyrm {

PhysicsPointerPicker::PhysicsPointerPicker(uint32_t layerMask) : _mask(layerMask) {}

bool PhysicsPointerPicker::Pick(World& world, Vec2 screen, WorldPointerHit& hit) {
  Camera* camera = Camera::main(world);
  PhysicsWorld* physics = world.FindService<PhysicsWorld>();
  // Without a camera or physics world, or with a NaN or infinite pointer, nothing is picked. Every
  // failing path returns before `hit` is written.
  if (!camera || !physics || !IsFinite(Vec3(screen, 0))) return false;
  Ray ray = camera->ScreenPointToRay(screen);
  RaycastHit h;
  if (!physics->Raycast(ray.origin, ray.direction, h, camera->farClipPlane, _mask)) return false;
  if (!h.collider) return false;
  // The collider's own object gets the pointer callbacks, not its body's.
  hit.object = h.collider->gameObject().ref();
  hit.point = h.point;
  return true;
}

void InstallWorldPointerPicker(World& world) {
  if (world.FindService<WorldPointerPicker>()) return;
  uint32_t mask = ~((1u << 2) | (1u << 5));  // not "Ignore Raycast", not "UI"
  world.AddService<WorldPointerPicker>(std::make_unique<PhysicsPointerPicker>(mask));
}

}  // namespace wyrm
