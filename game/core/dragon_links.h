// The dragon and the camera rig as the soldiers see them: where the dragon
// is, the blow that hurts it, where the rig stands and the level loop count.
// The dragon, the cameras and the game manager above install their parts;
// a part left unset means "no dragon" (no position, blows go nowhere), a rig
// at the origin and loop count 0. Tests point them at their own stand-ins.
#pragma once

#include <functional>

#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace wyrm::game {

struct DragonLinks {
  /// The dragon's world position; false when there is no dragon. A dead
  /// dragon still has one: arrows may fly at it, and its health ignores them.
  std::function<bool(World&, Vec3&)> position;
  /// Takes `amount` hit points from the dragon (a dead dragon ignores it).
  std::function<void(World&, int amount)> takeDamage;
  /// The camera rig's world position; false without a rig.
  std::function<bool(World&, Vec3&)> cameraRigPosition;
  /// Times the level list has looped (the persistent counter).
  std::function<int(World&)> loopCount;
};

inline DragonLinks& Dragon(World& world) { return world.Persistent<DragonLinks>(); }

inline bool DragonPosition(World& world, Vec3& out) {
  auto& fn = Dragon(world).position;
  return fn && fn(world, out);
}

inline void HurtDragon(World& world, int amount) {
  if (auto& fn = Dragon(world).takeDamage) fn(world, amount);
  else world.log().Once(LogLevel::Warning, "dragon-links:no-take-damage", "enemies: no dragon linked; a blow went nowhere");
}

inline Vec3 CameraRigPosition(World& world) {
  Vec3 p(0);
  auto& fn = Dragon(world).cameraRigPosition;
  if (!fn || !fn(world, p)) return Vec3(0);
  return p;
}

inline int LoopCount(World& world) {
  auto& fn = Dragon(world).loopCount;
  return fn ? fn(world) : 0;
}

}  // namespace wyrm::game
