// Tweens: animate a transform, a colour or a float from its current value to
// a target over a duration with an easing, an optional delay and update and
// completion callbacks. Tweens run whether or not their target is active; a
// tween whose target is destroyed ends silently. Storage is pooled, so a warm
// game allocates nothing per tween.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/inline_function.h"
#include "engine/core/math.h"
#include "engine/scene/system.h"
#include "engine/scene/world.h"
#include "engine/tween/easing.h"
#include "engine/core/id.h"
#include "engine/core/id_pool.h"

namespace wyrm {

using TweenHandle = GenerationalId<struct TweenTag>;

class Tweens;

/// Returned by every tween maker, to set options in a chain.
class TweenBuilder {
 public:
  TweenBuilder(Tweens& t, TweenHandle h) : _t(&t), _h(h) {}
  TweenBuilder& SetEase(Ease e);
  TweenBuilder& SetDelay(float seconds);
  TweenBuilder& OnUpdate(InlineFunction<void()> fn);
  TweenBuilder& OnComplete(InlineFunction<void()> fn);
  TweenHandle handle() const { return _h; }
  operator TweenHandle() const { return _h; }

 private:
  Tweens* _t;
  TweenHandle _h;
};

class Tweens final : public System {
 public:
  /// The World's tween service, made and hooked into the frame on first use.
  static Tweens& Of(World& world);
  explicit Tweens(World& world);
  ~Tweens() override;
  int order() const override { return 100; }  // after animators
  void OnAnimate(World& world, float dt) override;

  TweenBuilder Move(Transform& t, Vec3 to, float duration);
  TweenBuilder MoveLocal(Transform& t, Vec3 to, float duration);
  /// One axis (0 = x, 1 = y, 2 = z) of the world position.
  TweenBuilder MoveAxis(Transform& t, int axis, float to, float duration);
  TweenBuilder Rotate(Transform& t, Quat to, float duration);
  TweenBuilder RotateEuler(Transform& t, Vec3 degrees, float duration) { return Rotate(t, EulerToQuat(degrees), duration); }
  TweenBuilder LocalRotate(Transform& t, Quat to, float duration);
  TweenBuilder LookAt(Transform& t, Vec3 target, float duration, Vec3 up = kUp);
  TweenBuilder Scale(Transform& t, Vec3 to, float duration);
  /// A float through a getter and setter, kept alive by `owner` (may be null).
  TweenBuilder Float(GameObject* owner, InlineFunction<float()> get, InlineFunction<void(float)> set, float to,
                     float duration);
  /// A float field of `owner` (or of nothing, when owner is null), written
  /// directly: the cheapest tween. The field must live as long as the owner.
  TweenBuilder Field(GameObject* owner, float* field, float to, float duration);
  /// A float from `from` to `to`, handed to `set` after every change.
  TweenBuilder Value(GameObject* owner, float from, float to, float duration, InlineFunction<void(float)> set);
  /// A colour through a getter and setter (materials use this).
  TweenBuilder ColorTo(GameObject* owner, InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color to,
                       float duration);

  /// Ends a tween; with complete the target jumps to the end and the
  /// completion callback runs.
  void Kill(TweenHandle h, bool complete = false);
  /// Ends every tween without completing it.
  void KillAll();
  /// Ends the tweens of one object (its transform or as owner).
  void KillTarget(GameObject& target);
  bool IsActive(TweenHandle h) const;
  size_t count() const { return _dense.size(); }

  /// Advances every tween by dt (OnAnimate calls this).
  void Update(float dt);

 private:
  friend class TweenBuilder;
  enum class Kind : uint8_t { Position, LocalPosition, Axis, Rotation, LocalRotation, LookAt, Scale, Field, Float, Value, Color };
  // kOwned (a target object) and kInstant (no duration) are set once, when
  // the tween is made, so the update can test a running field tween in one go.
  enum Flag : uint8_t { kStarted = 1, kKilled = 2, kHasUpdate = 4, kHasComplete = 8, kOwned = 16, kInstant = 32 };
  // What the update loop reads every frame, small so a level's tweens
  // stay in cache; a field tween's ends are here too. Callbacks live in
  // Cold. The time run so far is the one thing every frame writes: it has
  // an array of its own, so running tweens dirty nothing else.
  struct Hot {
    float delay;
    float invDuration;  // 0 for instant tweens
    Ease ease;
    Kind kind;
    uint8_t axis;
    uint8_t flags;
    float fieldFrom;
    float fieldTo;
    float* field;
  };
  // Every other kind's ends (a quaternion for rotations, x alone for floats)
  // and the object a tween belongs to, parallel to Hot.
  struct Ends {
    Vec4 from{0};
    Vec4 to{0};
    ObjectHandle target;
  };
  struct Cold {
    InlineFunction<float()> getFloat;
    InlineFunction<void(float)> setFloat;
    InlineFunction<Color()> getColor;
    InlineFunction<void(Color)> setColor;
    InlineFunction<void()> onUpdate;
    InlineFunction<void()> onComplete;
    Vec3 up{0, 1, 0};
    uint32_t slot = 0;
  };
  /// One tween's parts, wherever it lives (running or pending).
  struct Parts {
    Hot* hot;
    Ends* ends;
    Cold* cold;
    float* elapsed;
  };
  static constexpr uint32_t kPending = 0x80000000u;
  TweenHandle Make(Kind kind, GameObject* target, Vec4 to, float duration);
  Parts Find(TweenHandle h);
  static void Capture(Hot& h, Ends& e, Cold& c, GameObject* o);
  static void Apply(const Hot& h, const Ends& e, Cold& c, GameObject* o, float k);
  static void ApplyToTransform(const Hot& h, const Ends& e, Transform& t, float k);
  void Step(size_t i, float dt);
  void Complete(size_t i);
  void RemoveAt(size_t dense);
  void MergePending();

  World& _world;
  std::vector<Hot> _dense;
  std::vector<float> _elapsed;  // parallel to _dense
  std::vector<Ends> _ends;      // parallel to _dense
  std::vector<Cold> _cold;      // parallel to _dense
  // Tweens made while the update runs wait here, so nothing the running
  // callbacks live in moves.
  std::vector<Hot> _pendingHot;
  std::vector<float> _pendingElapsed;
  std::vector<Ends> _pendingEnds;
  std::vector<Cold> _pendingCold;
  IdPool<TweenHandle> _ids;
  std::vector<uint32_t> _slotToDense;  // by id index; kPending marks an index into the pending arrays
  bool _updating = false;
  bool _killedInUpdate = false;
};

}  // namespace wyrm
