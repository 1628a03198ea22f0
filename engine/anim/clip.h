// Keyframed animation clips: immutable, shared between every animator that
// plays them, loaded from JSON assets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/scene/type_info.h"

namespace wyrm {

enum class Interpolation : uint8_t { Step, Linear, Smooth };

enum class TrackKind : uint8_t {
  Position,       ///< local position, Vec3
  Rotation,       ///< local Euler degrees, Vec3 (interpolated as angles, so 0 -> 360 spins)
  Scale,          ///< local scale, Vec3
  MaterialFloat,  ///< float property of one material of the renderer
  MaterialColor,  ///< colour property of one material of the renderer
  BlendShape,     ///< blend-shape weight (0..100) of the mesh renderer
  Active,         ///< object active flag, stepped
};

/// Number of float components a track kind carries.
int TrackWidth(TrackKind kind);

struct Keyframe {
  float time = 0;
  Vec4 value{0};  ///< a float in x, a Vec3 in xyz, a colour in xyzw, a flag as x != 0
};

struct Track {
  TrackKind kind = TrackKind::Position;
  Interpolation interpolation = Interpolation::Linear;
  /// Child path from the animated object ("Body/Jaw"); empty for the object itself.
  std::string path;
  /// Material property or blend-shape name; empty for transform and active tracks.
  std::string property;
  uint32_t propertyId = 0;
  int material = 0;     ///< material slot, material tracks
  int blendShape = -1;  ///< blend-shape index when given by number, else looked up by `property`
  std::vector<Keyframe> keys;  ///< sorted by time, at least one

  Vec4 Sample(float t) const;
};

struct ClipEvent {
  float time = 0;
  std::string function;
  MethodArg arg;
};

class AnimationClip {
 public:
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<Track> tracks;
  std::vector<ClipEvent> events;  ///< sorted by time (stable for equal times)

  /// Clip-local time for an unwrapped playing time: wrapped when looping,
  /// clamped to [0, length] otherwise.
  float LocalTime(double t) const;

  /// Calls fn(eventIndex) for every event crossed while the playing time
  /// moves from `from` to `to` (unwrapped; `to` < `from` plays backwards),
  /// in playing order. An event exactly at `from` counts only when
  /// `includeFrom` (the state was just entered), so each crossing fires once.
  /// A step that does not move fires nothing.
  template <class F>
  void ForEachEventCrossed(double from, double to, bool includeFrom, F&& fn) const;

 private:
  bool InWindow(double u, double lo, double hi, bool includeLo) const {
    return (includeLo ? u >= lo : u > lo) && u <= hi;
  }
};

/// Parses clip JSON text; errors name `asset` and the failing entry.
Result<AnimationClip> ParseClip(std::string_view text, std::string_view asset);

// ---------------------------------------------------------------------------

template <class F>
void AnimationClip::ForEachEventCrossed(double from, double to, bool includeFrom, F&& fn) const {
  if (events.empty() || from == to) return;
  const int n = static_cast<int>(events.size());
  const bool forward = to > from;
  if (!loop || length <= 0.f) {
    if (forward) {
      for (int i = 0; i < n; ++i)
        if (InWindow(events[i].time, from, to, includeFrom)) fn(i);
    } else {
      for (int i = n - 1; i >= 0; --i)
        if (InWindow(-static_cast<double>(events[i].time), -from, -to, includeFrom)) fn(i);
    }
    return;
  }
  const double L = length;
  if (forward) {
    auto k0 = static_cast<int64_t>(std::floor(from / L));
    auto k1 = static_cast<int64_t>(std::floor(to / L));
    for (int64_t k = k0; k <= k1; ++k)
      for (int i = 0; i < n; ++i)
        if (InWindow(events[i].time + static_cast<double>(k) * L, from, to, includeFrom)) fn(i);
  } else {
    auto k0 = static_cast<int64_t>(std::floor(from / L));
    auto k1 = static_cast<int64_t>(std::floor(to / L));
    for (int64_t k = k0; k >= k1; --k)
      for (int i = n - 1; i >= 0; --i)
        if (InWindow(-(events[i].time + static_cast<double>(k) * L), -from, -to, includeFrom)) fn(i);
  }
}

}  // namespace wyrm
