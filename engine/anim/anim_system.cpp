#include "engine/anim/anim_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
#include "engine/core/prefetch.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"

namespace wyrm {

AnimSystem& AnimSystem::Install(World& world) {
  if (auto* s = world.FindService<AnimSystem>()) return *s;
  RegisterAnimLoaders(world.assets());
  AnimSystem& s = world.AddService<AnimSystem>(std::make_unique<AnimSystem>());
  world.AddSystem(s);
  return s;
}

namespace {
template <class T>
void AddOnce(std::vector<Ref<T>>& list, T& item) {
  Ref<T> r(item);
  if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
}
template <class T>
void RemoveFrom(std::vector<Ref<T>>& list, T& item, bool iterating, bool& holes) {
  Ref<T> r(item);
  auto it = std::find(list.begin(), list.end(), r);
  if (it == list.end()) return;
  if (iterating) {
    // Keep indices stable while OnAnimate walks the list; compacted after.
    it->Reset();
    holes = true;
  } else {
    list.erase(it);
  }
}
}  // namespace

void AnimSystem::Add(Animator& a) { AddOnce(_animators, a); }
void AnimSystem::Remove(Animator& a) { RemoveFrom(_animators, a, _iterating, _holes); }
void AnimSystem::Add(ClipPlayer& p) { AddOnce(_players, p); }
void AnimSystem::Remove(ClipPlayer& p) { RemoveFrom(_players, p, _iterating, _holes); }

namespace {
// The camera moves after the animators (LateUpdate): a margin keeps what one
// frame of its motion brings into view posed already.
constexpr float kViewMarginDegrees = 10.f;
// Far off, a figure's bones are posed every second or fourth frame: when its
// sphere spans this share of half the view's height or less (a soldier some
// 55 and 110 units away through a 60 degree lens).
constexpr float kHalfRateSize = 0.08f;
constexpr float kQuarterRateSize = 0.04f;
// How many animators ahead their memory is asked for.
constexpr size_t kAhead = 4;

struct View {
  ViewVolume volume;
  Vec3 eye{0};
  float tanHalfFov = 1;
};

/// Every how many frames the bones are posed: 0 while unseen.
int PoseInterval(const Animator& a, const View* view) {
  if (!view || a.offscreenRadius() <= 0.f) return 1;
  const Transform& t = a.transform();
  const Vec3 s = glm::abs(t.lossyScale());
  const float r = a.offscreenRadius() * std::max({s.x, s.y, s.z});
  const Vec3 at = t.position();
  if (!view->volume.Touches(at, r)) return 0;
  const float d = glm::length(at - view->eye);
  if (!(d > r)) return 1;
  const float size = r / (d * view->tanHalfFov);
  return size <= kQuarterRateSize ? 4 : size <= kHalfRateSize ? 2 : 1;
}
}  // namespace

void AnimSystem::OnAnimate(World& world, float dt) {
  _iterating = true;
  // Without a camera nothing says what is unseen or small: everything is posed.
  View volume;
  const View* view = nullptr;
  if (Camera* cam = Camera::main(world)) {
    const CameraProjection p = cam->projection();
    volume.volume = p.Volume(kViewMarginDegrees);
    volume.eye = p.position;
    volume.tanHalfFov = std::tan(0.5f * p.fieldOfView * kDeg2Rad);
    if (volume.tanHalfFov > 0) view = &volume;
  }
  // Paused frames do not count, so a game resumed poses on the frames it
  // would have posed on had it never stopped.
  if (dt > 0) ++_frame;
  // Items enabled by a clip event start next frame.
  size_t n = _animators.size();
  // Each handle is resolved once, two steps ahead: the animator is fetched
  // then, its transform one step later. One destroyed meanwhile by a clip
  // event is still in memory until the frame settles, and reads destroyed;
  // one removed has its Ref cleared.
  constexpr size_t kRing = 2 * kAhead + 1;
  Animator* ring[kRing];
  for (size_t j = 0; j < std::min(n, 2 * kAhead); ++j) ring[j] = _animators[j].get();
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) {
      Animator* far = _animators[i + 2 * kAhead].get();
      ring[(i + 2 * kAhead) % kRing] = far;
      if (far) Prefetch(far, sizeof(Animator));
    }
    if (i + kAhead < n)
      if (const Animator* near = ring[(i + kAhead) % kRing]; near && !near->destroyed())
        Prefetch(&near->transform(), sizeof(Transform));
    Animator* a = ring[i % kRing];
    if (a && !_animators[i].IsNull() && !a->destroyed() && a->isActiveAndEnabled()) {
      // Spread over the frames by place in the list, so the far ones do not pose all at once.
      const uint32_t every = static_cast<uint32_t>(PoseInterval(*a, view));
      a->Advance(dt, every == 1 || (every > 1 && (_frame + i) % every == 0), every > 0);
    }
  }
  n = _players.size();
  for (size_t i = 0; i < n; ++i)
    if (ClipPlayer* p = _players[i].get(); p && p->isActiveAndEnabled()) p->Advance(dt);
  _iterating = false;
  if (_holes) {
    // Destroyed items (Refs that went null) go as well.
    std::erase_if(_animators, [](const Ref<Animator>& r) { return !r; });
    std::erase_if(_players, [](const Ref<ClipPlayer>& r) { return !r; });
    _holes = false;
  }
}

void RegisterAnimLoaders(AssetCache& assets) {
  if (!assets.HasLoader<AnimationClip>()) {
    assets.RegisterLoader<AnimationClip>(
        [](AssetCache& cache, const std::string& path) -> Result<std::shared_ptr<const AnimationClip>> {
          auto text = cache.ReadText(path);
          if (!text) return MakeError(text.error());
          auto clip = ParseClip(text.value(), path);
          if (!clip) return MakeError(clip.error());
          return std::shared_ptr<const AnimationClip>(std::make_shared<AnimationClip>(std::move(clip.value())));
        });
  }
  if (!assets.HasLoader<AnimatorController>()) {
    assets.RegisterLoader<AnimatorController>(
        [](AssetCache& cache, const std::string& path) -> Result<std::shared_ptr<const AnimatorController>> {
          auto text = cache.ReadText(path);
          if (!text) return MakeError(text.error());
          return ParseController(text.value(), path, [&cache](std::string_view clipPath) {
            return cache.Load<AnimationClip>(std::string(clipPath));
          });
        });
  }
}

void RegisterAnimTypes(TypeRegistry& registry) {
  registry.Add<Animator>();
  registry.Add<ClipPlayer>();
}

}  // namespace wyrm
