/*
 * Turns clip JSON into an AnimationClip and works out track values at a given time. Each track's
 * kind is settled first, since it decides which options are allowed and how key values are read;
 * events follow, and the length is checked last against the latest key or event. The first problem
 * ends the parse with an error, so a parsed clip has finite key times in order and at least one
 * key per track. Track::Sample relies on those rules and does not check them again.
 */
#include "engine/anim/clip.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/anim/json_util.h"
#include "engine/core/hash.h"

namespace wyrm {

// ReadValue picks the JSON shape it accepts from this number and ValueShape words the error from
// it, so a new track kind needs its width here for both to agree.
int TrackWidth(TrackKind kind) {
  switch (kind) {
    case TrackKind::Position:
    case TrackKind::Rotation:
    case TrackKind::Scale: return 3;
    case TrackKind::MaterialColor: return 4;
    case TrackKind::MaterialFloat:
    case TrackKind::BlendShape:
    case TrackKind::Active: return 1;
  }
  return 1;
}

namespace {

// Tangent at key i from its neighbours (finite difference over uneven
// spacing); flat at the ends so a clip eases in and out of its first and last
// keys instead of overshooting them.
Vec4 Tangent(const std::vector<Keyframe>& k, size_t i) {
  if (i == 0 || i + 1 >= k.size()) return Vec4(0);
  // The slope is in value per second. Keys at 0, 1 and 3 s with values 0, 2 and 6 give the middle
  // key (6 - 0) / 3 = 2.
  float span = k[i + 1].time - k[i - 1].time;
  // Keys may share a time, and three in a row at the same time would divide by zero here.
  if (span <= 0.f) return Vec4(0);
  return (k[i + 1].value - k[i - 1].value) / span;
}

}  // namespace

// Holds the first value before the first key and the last value after the last one, so nothing is
// extrapolated. There must be at least one key, because front() and back() are read without a
// check.
Vec4 Track::Sample(float t) const {
  if (keys.size() == 1 || t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t. The early returns leave t strictly between the first and
  // last times, so i1 is at least 1 and within the array. Where two keys share a time, the later
  // one wins: with keys at 0, 1, 1 and 2, t = 1 gives i0 = 2, which makes a clean jump.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
  size_t i1 = static_cast<size_t>(it - keys.begin());
  size_t i0 = i1 - 1;
  const Keyframe& a = keys[i0];
  const Keyframe& b = keys[i1];
  // An active flag has no halfway value, so it steps whatever interpolation the clip asks for.
  if (interpolation == Interpolation::Step || kind == TrackKind::Active) return a.value;
  float span = b.time - a.time;
  float u = span > 0.f ? (t - a.time) / span : 1.f;
  if (interpolation == Interpolation::Linear) return a.value + (b.value - a.value) * u;
  // Cubic Hermite.
  float u2 = u * u, u3 = u2 * u;
  // Weights for the two values and the two tangents. Halfway, at u = 0.5, they are 0.5 and 0.5 for
  // the values and 0.125 and -0.125 for the tangents. With only two keys both tangents are zero,
  // leaving a plain ease in and out.
  float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
  // Tangents are per second while u runs from 0 to 1 over the segment, so each is scaled by span
  // to match.
  return h00 * a.value + h10 * span * Tangent(keys, i0) + h01 * b.value + h11 * span * Tangent(keys, i1);
}

// A clip of zero length has the single time 0; returning early also keeps fmod from dividing by
// zero.
float AnimationClip::LocalTime(double t) const {
  if (length <= 0.f) return 0.f;
  if (loop) {
    // fmod keeps the sign of t, so backwards play needs the shift below: with length 2, t = -0.5
    // gives -0.5, then 1.5. The remainder is taken in double so that a long-running loop keeps its
    // precision.
    double r = std::fmod(t, static_cast<double>(length));
    if (r < 0) r += length;
    return static_cast<float>(r);
  }
  return static_cast<float>(std::clamp(t, 0.0, static_cast<double>(length)));
}

namespace {

using json = nlohmann::json;
using jsonutil::Checker;

struct KindName {
  const char* name;
  TrackKind kind;
};
constexpr KindName kKinds[] = {
    {"position", TrackKind::Position},         {"rotation", TrackKind::Rotation},
    {"scale", TrackKind::Scale},               {"material.float", TrackKind::MaterialFloat},
    {"material.color", TrackKind::MaterialColor}, {"blendShape", TrackKind::BlendShape},
    {"active", TrackKind::Active},
};

// Reads one key value in the shape its kind calls for. On false, `out` may be partly written, so
// the caller must drop the key.
bool ReadValue(const json& j, TrackKind kind, Vec4& out) {
  int w = TrackWidth(kind);
  if (kind == TrackKind::Active) {
    if (j.is_boolean()) {
      out = Vec4(j.get<bool>() ? 1.f : 0.f, 0, 0, 0);
      return true;
    }
    return false;
  }
  if (w == 1) {
    if (!j.is_number()) return false;
    out = Vec4(j.get<float>(), 0, 0, 0);
    // Checked after narrowing to float, since a number such as 1e39 is finite in the JSON but
    // infinite as a float.
    return std::isfinite(out.x);
  }
  if (!j.is_array()) return false;
  // A colour may leave out alpha.
  bool okSize = j.size() == static_cast<size_t>(w) || (kind == TrackKind::MaterialColor && j.size() == 3);
  if (!okSize) return false;
  // The 1 in w is the alpha of a colour given as three numbers: [1, 0.5, 0] becomes (1, 0.5, 0,
  // 1). A fourth number overwrites it.
  out = Vec4(0, 0, 0, 1);
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    out[static_cast<int>(i)] = j[i].get<float>();
    if (!std::isfinite(out[static_cast<int>(i)])) return false;
  }
  return true;
}

const char* ValueShape(TrackKind kind) {
  switch (TrackWidth(kind)) {
    case 3: return "an array of 3 numbers";
    case 4: return "an array of 3 or 4 numbers";
    default: return kind == TrackKind::Active ? "true or false" : "a number";
  }
}

}  // namespace

Result<AnimationClip> ParseClip(std::string_view text, std::string_view asset) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into an error.
  json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) return MakeError(fmt::format("{}: not valid JSON", asset));
  return jsonutil::ParseClipJson(root, asset);
}

// Shared by clip files and by clips written inline in a controller. For an inline clip, `asset` is
// the controller's name plus the state, so errors lead to the right place.
Result<AnimationClip> jsonutil::ParseClipJson(const nlohmann::json& root, std::string_view asset) {
  Checker c(asset);
  if (!c.Object(root, "clip", {"name", "length", "loop", "tracks", "events"})) return c.Fail();

  AnimationClip clip;
  clip.name = root.value("name", std::string(asset));
  clip.loop = false;
  if (!c.OptBool(root, "loop", "clip", clip.loop)) return c.Fail();
  float lastTime = 0;

  if (root.contains("tracks")) {
    const json& tracks = root["tracks"];
    if (!tracks.is_array()) return c.Err("\"tracks\" must be an array");
    for (size_t ti = 0; ti < tracks.size(); ++ti) {
      const json& tj = tracks[ti];
      std::string where = fmt::format("track {}", ti);
      if (!c.Object(tj, where, {"path", "type", "interpolation", "property", "material", "blendShape", "keys"}))
        return c.Fail();
      Track t;
      if (!c.OptString(tj, "path", where, t.path)) return c.Fail();
      std::string type;
      if (!c.ReqString(tj, "type", where, type)) return c.Fail();
      auto kit = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) { return type == k.name; });
      if (kit == std::end(kKinds))
        return c.Err(fmt::format("{}: unknown type \"{}\" (position, rotation, scale, material.float, "
                                   "material.color, blendShape, active)",
                                   where, type));
      t.kind = kit->kind;
      where = fmt::format("track {} ({} \"{}\")", ti, type, t.path);
      std::string interp = "linear";
      if (!c.OptString(tj, "interpolation", where, interp)) return c.Fail();
      if (interp == "linear") {
        t.interpolation = Interpolation::Linear;
      } else if (interp == "smooth") {
        t.interpolation = Interpolation::Smooth;
      } else if (interp == "step") {
        t.interpolation = Interpolation::Step;
      } else {
        return c.Err(fmt::format("{}: unknown interpolation \"{}\" (linear, smooth, step)", where, interp));
      }
      if (t.kind == TrackKind::MaterialFloat || t.kind == TrackKind::MaterialColor) {
        if (!c.ReqString(tj, "property", where, t.property)) return c.Fail();
        if (!c.OptInt(tj, "material", where, t.material)) return c.Fail();
        if (t.material < 0) return c.Err(fmt::format("{}: \"material\" must be 0 or more", where));
      } else if (t.kind == TrackKind::BlendShape) {
        if (!tj.contains("blendShape")) return c.Err(fmt::format("{}: needs \"blendShape\" (a name or an index)", where));
        const json& b = tj["blendShape"];
        if (b.is_string()) {
          // A shape given by name goes in `property` and leaves blendShape at -1, which marks it
          // for lookup by name; a shape given by number does the reverse.
          t.property = b.get<std::string>();
        } else if (b.is_number_integer() && b.get<int>() >= 0) {
          t.blendShape = b.get<int>();
        } else {
          return c.Err(fmt::format("{}: \"blendShape\" must be a name or an index of 0 or more", where));
        }
      } else {
        for (const char* k : {"property", "material", "blendShape"})
          if (tj.contains(k)) return c.Err(fmt::format("{}: \"{}\" does not apply to this track type", where, k));
      }
      // Hashed after the branches above, because both material and blend-shape tracks may have
      // filled in the property.
      t.propertyId = HashName(t.property);
      if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty())
        return c.Err(fmt::format("{}: needs \"keys\", a non-empty array of [time, value]", where));
      const json& keys = tj["keys"];
      for (size_t ki = 0; ki < keys.size(); ++ki) {
        const json& kj = keys[ki];
        if (!kj.is_array() || kj.size() != 2 || !kj[0].is_number())
          return c.Err(fmt::format("{}: key {} must be [time, value]", where, ki));
        Keyframe k;
        k.time = kj[0].get<float>();
        if (!std::isfinite(k.time) || k.time < 0.f)
          return c.Err(fmt::format("{}: key {} has a time that is negative or not finite", where, ki));
        // Equal times are allowed, which is how a clip makes a sudden jump; only a step back in
        // time is refused. Keys are not sorted for the author as events are.
        if (!t.keys.empty() && k.time < t.keys.back().time)
          return c.Err(fmt::format("{}: key {} at {} comes before the key before it", where, ki, k.time));
        if (!ReadValue(kj[1], t.kind, k.value))
          return c.Err(fmt::format("{}: key {} value must be {}", where, ki, ValueShape(t.kind)));
        t.keys.push_back(k);
      }
      lastTime = std::max(lastTime, t.keys.back().time);
      clip.tracks.push_back(std::move(t));
    }
  }

  std::vector<ClipEvent> events;
  if (root.contains("events")) {
    const json& ev = root["events"];
    if (!ev.is_array()) return c.Err("\"events\" must be an array");
    for (size_t ei = 0; ei < ev.size(); ++ei) {
      const json& ej = ev[ei];
      std::string where = fmt::format("event {}", ei);
      if (!c.Object(ej, where, {"time", "function", "int", "float", "string"})) return c.Fail();
      ClipEvent e;
      if (!c.ReqString(ej, "function", where, e.function)) return c.Fail();
      if (e.function.empty()) return c.Err(fmt::format("{}: \"function\" is empty", where));
      where = fmt::format("event {} ({})", ei, e.function);
      if (!ej.contains("time") || !ej["time"].is_number()) return c.Err(fmt::format("{}: needs a numeric \"time\"", where));
      e.time = ej["time"].get<float>();
      if (!std::isfinite(e.time) || e.time < 0.f)
        return c.Err(fmt::format("{}: \"time\" is negative or not finite", where));
      // Each argument found overwrites the kind, so the count is what catches an event that gives
      // two. With none, the argument keeps its default.
      int args = 0;
      if (ej.contains("int")) {
        if (!ej["int"].is_number_integer()) return c.Err(fmt::format("{}: \"int\" must be an integer", where));
        e.arg.kind = MethodArg::Kind::Int;
        e.arg.i = ej["int"].get<int>();
        ++args;
      }
      if (ej.contains("float")) {
        if (!ej["float"].is_number()) return c.Err(fmt::format("{}: \"float\" must be a number", where));
        e.arg.kind = MethodArg::Kind::Float;
        e.arg.f = ej["float"].get<float>();
        ++args;
      }
      if (ej.contains("string")) {
        if (!ej["string"].is_string()) return c.Err(fmt::format("{}: \"string\" must be a string", where));
        e.arg.kind = MethodArg::Kind::String;
        e.arg.s = ej["string"].get<std::string>();
        ++args;
      }
      if (args > 1) return c.Err(fmt::format("{}: give at most one of \"int\", \"float\", \"string\"", where));
      lastTime = std::max(lastTime, e.time);
      events.push_back(std::move(e));
    }
  }
  // Events may be listed in any order in the file, but ForEachEventCrossed walks them by index and
  // needs time order. The stable sort keeps file order for events at the same time.
  std::stable_sort(events.begin(), events.end(), [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
  clip.events = std::move(events);

  // Without a "length" the clip ends at its last key or event. A longer one holds the final pose:
  // a last key at 0.8 with length 1 holds for 0.2 s. A shorter one is refused, as the entries past
  // it could not be reached.
  clip.length = lastTime;
  if (root.contains("length")) {
    if (!root["length"].is_number()) return c.Err("\"length\" must be a number");
    clip.length = root["length"].get<float>();
    if (!std::isfinite(clip.length) || clip.length < 0.f) return c.Err("\"length\" is negative or not finite");
    if (lastTime > clip.length)
      return c.Err(fmt::format("\"length\" {} is shorter than its last key or event at {}", clip.length, lastTime));
  }
  // A looping clip shorter than this would loop thousands of times a frame.
  if (clip.loop && clip.length < 1e-3f) return c.Err("a looping clip needs a \"length\" of at least 0.001 s");
  return clip;
}

}  // namespace wyrm
