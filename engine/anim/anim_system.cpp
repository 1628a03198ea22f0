#include "engine/anim/anim_system.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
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

bool Seen(const Animator& a, const ViewVolume* view) {
  if (!view || a.offscreenRadius() <= 0.f) return true;
  const Transform& t = a.transform();
  const Vec3 s = glm::abs(t.lossyScale());
  return view->Touches(t.position(), a.offscreenRadius() * std::max({s.x, s.y, s.z}));
}
}  // namespace

void AnimSystem::OnAnimate(World& world, float dt) {
  _iterating = true;
  // Without a camera nothing says what is unseen: everything is posed.
  ViewVolume volume;
  const ViewVolume* view = nullptr;
  if (Camera* cam = Camera::main(world)) {
    volume = cam->projection().Volume(kViewMarginDegrees);
    view = &volume;
  }
  // Items enabled by a clip event start next frame.
  size_t n = _animators.size();
  for (size_t i = 0; i < n; ++i)
    if (Animator* a = _animators[i].get(); a && a->isActiveAndEnabled()) a->Advance(dt, Seen(*a, view));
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
