/*
 * Keeps an object at a fixed offset from its target with a damped spring stepped in LateUpdate.
 * The offset is taken at Start and again when the one-second move to the follow anchor ends, which
 * also switches following on. Velocity carries over between steps, so callers must keep it.
 */
#include "game/cameras/follower_camera.h"

#include <algorithm>

#include "engine/tween/tween.h"

namespace wyrm::game {

namespace {
// Passed the target this step: the step towards it and the overshoot agree.
bool Overshot(float towards, float beyond) { return (towards > 0) == (beyond > 0); }
bool Overshot(Vec3 towards, Vec3 beyond) { return glm::dot(towards, beyond) > 0; }

// A critically damped spring towards the target; never overshoots it.
template <class T>
T SmoothDampStep(T current, T target, T& velocity, float smoothTime, float dt) {
  float omega = 2.f / std::max(smoothTime, 0.0001f);
  float k = omega * dt;
  // Approximates exp(-k) without calling it. From 0 at rest towards 10 with smoothTime 1 and dt
  // 0.5, k is 1, e about 0.368, and the result about 2.63.
  float e = 1.f / (1.f + k + 0.48f * k * k + 0.235f * k * k * k);
  T change = current - target;
  T temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  T result = target + (change + temp) * e;
  // A long step or high incoming velocity can carry the result past the target; snapping there and
  // zeroing the velocity stops it swinging back.
  if (Overshot(target - current, result - target)) {
    result = target;
    velocity = T(0);
  }
  return result;
}
}  // namespace

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  return SmoothDampStep(current, target, velocity, smoothTime, dt);
}

Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt) {
  return SmoothDampStep(current, target, velocity, smoothTime, dt);
}

void FollowerCamera::Start() {
  _istargetNotNull = bool(target);
  TakeOffset();
}

void FollowerCamera::TakeOffset() {
  if (!_istargetNotNull) return;
  if (GameObject* t = target.get()) offset = transform().position() - t->transform().position();
}

void FollowerCamera::GoFollowCameraPosition() {
  GameObject* anchor = _followCameraTransform.get();
  if (!anchor) return;
  Tweens& tw = Tweens::Of(world());
  tw.Move(transform(), anchor->transform().position(), 1.f);
  Ref<FollowerCamera> self(this);
  tw.Rotate(transform(), anchor->transform().rotation(), 1.f).OnComplete([self] {
    if (FollowerCamera* f = self.get()) {
      // The offset is measured from where the move ended, before following starts, so the first
      // followed frame has no stale offset to chase.
      f->TakeOffset();
      f->_followEnabled = true;
    }
  });
}

void FollowerCamera::LateUpdate() {
  if (!_followEnabled) return;
  GameObject* t = target.get();
  if (!t) return;
  float dt = time().deltaTime;
  Vec3 p = transform().position();
  Vec3 goal = t->transform().position() + offset;
  p.x = SmoothDamp(p.x, goal.x, _velocity.x, smoothTime, dt);
  transform().SetPosition(SmoothDamp(p, goal, _velocity, smoothTime, dt));
}

}  // namespace wyrm::game
