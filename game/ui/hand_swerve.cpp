/*
 * Sets a local position every frame from a phase that grows with time, scaled by the screen's
 * aspect, which is read once in Awake.
 */
#include "game/ui/hand_swerve.h"

#include <cmath>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace wyrm::game {

void HandSwerve::Awake() {
  const Vec2 screen = UISystem::Install(world()).screenSize(world());
  x = screen.x;
  y = screen.y;
}

void HandSwerve::OnEnable() { rect = Ref<RectTransform>(GetComponent<RectTransform>()); }

void HandSwerve::Update() {
  // A 1080 by 1920 screen gives 1920 / 1080 * 120, about 213. A zero width gives 0, so the hand
  // rests at the origin.
  size = x > 0 ? y / x * sizeCoefficent : 0.f;
  t += world().time().deltaTime * speed;
  // The factor is 1 at the tips of the eight (t = 0) and 0.5 where it crosses itself (t = pi / 2).
  const float k = 2.f / (3.f - std::cos(2.f * t));
  tX = size * std::cos(t) * k;
  tY = size * (std::sin(2.f * t) * k * 0.5f);
  Transform& tr = rect ? rect->transform() : transform();
  tr.SetLocalPosition(Vec3(tX, tY, 0));
}

}  // namespace wyrm::game
