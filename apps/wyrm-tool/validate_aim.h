// What `wyrm-tool validate` shares between its level checks: the point the
// dragon aims from at a waypoint, whether that aim reaches a collider, and
// a walk over the levels of a scene with one level's content in play at a
// time.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/math.h"
#include "engine/render/camera_math.h"
#include "engine/scene/world.h"

namespace wyrm {
class Collider;
class PhysicsWorld;
struct RaycastHit;
}  // namespace wyrm

namespace wyrm::game {
class Level;
class Waypoint;
}  // namespace wyrm::game

namespace wyrm::tool {

/// The dragon's head at a waypoint: where the scene's first-person anchor
/// sits on the dragon standing there.
Vec3 AimPoint(game::Waypoint& w);

/// The aim view on arrival at `w`, on the narrowest phone screen we ship
/// to: from AimPoint, turned to the group's first soldier as the camera
/// rig turns it. Empty for a waypoint without soldiers.
std::optional<CameraProjection> ArrivalView(game::Waypoint& w);

/// Empty when the aim ray from `from` meets `target` first; else why not.
/// `hit`, when given, receives what the ray met.
std::string AimMisses(PhysicsWorld& physics, Vec3 from, const Collider& target, RaycastHit* hit = nullptr);

/// Runs `check` on every level of the scene's level lists with only that
/// level's content active, as in play; restores what was active after.
void ForEachLevelInPlay(World& world, const std::function<void(game::Level&, GameObject& content)>& check);

}  // namespace wyrm::tool
