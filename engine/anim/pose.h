// Clips bound to one animated object: every track resolved once to the object
// it moves, weighted sampling of one or two playing clips into a pose, root
// motion, and clip events resolved to behaviour methods. Shared by Animator
// and ClipPlayer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/result.h"
#include "engine/scene/ref.h"

namespace wyrm {

/// A material or blend-shape property a track writes to.
class AnimatedProperty {
 public:
  virtual ~AnimatedProperty() = default;
  /// Value before any clip played (the pose a blend fades from).
  virtual Vec4 Get() const = 0;
  virtual void Set(const Vec4& value) = 0;
};

/// Resolves material and blend-shape tracks to the renderer. A World
/// service: `world.AddService<AnimPropertyBinder>(std::make_unique<Impl>())`.
/// Without one those tracks are reported at bind time and skipped.
class AnimPropertyBinder {
 public:
  virtual ~AnimPropertyBinder() = default;
  virtual Result<std::unique_ptr<AnimatedProperty>> Bind(GameObject& target, const Track& track) = 0;
};

class PoseBinding {
 public:
  /// Binds `clips` to `root`. Problems (a child path that is not there, an
  /// event method no behaviour of `root` has, a property the renderer does
  /// not know) are appended to `problems`, each naming `owner` (the asset),
  /// the clip and the entry; those tracks and events are skipped.
  /// Not from inside DispatchEvents (an event handler): defer it.
  void Bind(GameObject& root, const std::vector<std::shared_ptr<const AnimationClip>>& clips,
            std::string_view owner, std::vector<std::string>& problems);
  void Clear();
  bool bound() const { return _root.get() != nullptr; }

  /// Index of a bound clip, or -1.
  int ClipIndex(const AnimationClip* clip) const;
  const AnimationClip& clip(int i) const { return *_clips[static_cast<size_t>(i)].clip; }

  /// Pose building: Begin, then Add per playing clip, then Write.
  void BeginPose();
  /// `skipRoot` leaves the root object's position and rotation to root motion.
  void AddClip(int clip, double time, float weight, bool skipRoot);
  /// Writes the pose; bound values no clip drove keep their bind-time value.
  void WritePose();

  /// Moves the root by the clip's own root motion between two unwrapped times.
  void ApplyRootMotion(int clip, double from, double to, float weight);

  /// Queues the events crossed between two unwrapped times.
  void QueueEvents(int clip, double from, double to, bool includeFrom);
  /// Queues one event of a bound clip (found crossed by the caller).
  void QueueEvent(int clip, int event) {
    if (clip >= 0) _pending.push_back(Pending{clip, event});
  }
  bool hasPendingEvents() const { return !_pending.empty(); }
  /// Some track turns an object on or off (behaviour follows, not just looks).
  bool switchesObjects() const { return _switchesObjects; }
  /// Calls the queued events in order and empties the queue. Stops if the
  /// root object is destroyed by one of them.
  void DispatchEvents();

 private:
  enum class Slot : uint8_t { Position, Rotation, Scale, Active, Property };
  // What a pose reads and writes, one cache line each: a figure's bindings
  // are read three times a pose, and five hundred figures do not stay in
  // cache between their poses.
  struct Binding {
    ObjectHandle target;
    Slot slot;
    bool isRoot = false;
    bool wasDriven = false;  // written last frame: write the rest value once when no clip drives it
    int property = -1;       // index into _properties for material and blend-shape slots
    Vec4 rest{0};            // bind-time value (rotation as a quaternion xyzw)
    // Per pose:
    Vec4 sum{0};
    float weight = 0;
    float topWeight = 0;  // flags follow the heaviest clip
  };
  struct BoundProperty {
    TrackKind kind;
    uint32_t propertyId = 0;
    int material = 0;
    int blendShape = -1;
    std::unique_ptr<AnimatedProperty> value;
  };
  struct EventTarget {
    Ref<Behaviour> behaviour;
    const MethodInfo* method = nullptr;
  };
  struct BoundClip {
    std::shared_ptr<const AnimationClip> clip;
    std::vector<int> trackBinding;  // per track, -1 if skipped
    std::vector<std::vector<EventTarget>> eventTargets;  // per event
    int rootPosition = -1;  // track index of the root's position, if any
    int rootRotation = -1;
  };
  struct Pending {
    int clip;
    int event;
  };

  int FindOrAddBinding(GameObject& target, const Track& track, std::string& problem);
  Vec4 RootValue(const AnimationClip& c, int track, double t) const;

  Ref<GameObject> _root;
  std::vector<Binding> _bindings;
  std::vector<BoundProperty> _properties;
  std::vector<BoundClip> _clips;
  std::vector<Pending> _pending;
  std::vector<Pending> _dispatching;
  bool _inDispatch = false;
  bool _switchesObjects = false;
};

}  // namespace wyrm
