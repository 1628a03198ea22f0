/*
 * Turns scene transforms into a world-space curve and moves objects along it frame by frame. The
 * path side caches its built curve beside a snapshot of the inputs and rebuilds only when a lookup
 * finds they differ. The follower fetches the curve on each update, advances a distance by speed
 * times frame time and places its object there. On first reaching the end it looks up the bound
 * method by name and invokes it, using the same lookup that Start runs as an early check.
 */
#include "engine/spline/spline_path.h"

#include <charconv>
#include <cmath>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

// ------------------------------------------------------------------ path

bool SplinePath::Changed() const {
  if (!_built || _builtClosed != _closed) return true;
  const Transform& t = transform();
  const auto children = static_cast<size_t>(t.childCount());
  // The size test also guards the indexing: four children need five entries, the path's own at 0
  // and child i at i + 1.
  if (_versions.size() != children + 1 || _versions[0] != t.version()) return true;
  for (size_t i = 0; i < children; ++i)
    if (_versions[i + 1] != t.GetChild(static_cast<int>(i))->version()) return true;
  // With children present the points field does not feed the curve, so edits to it force no
  // rebuild.
  return children == 0 && _builtPoints != _points;
}

void SplinePath::Snapshot() {
  const Transform& t = transform();
  _versions.clear();
  _versions.push_back(t.version());
  for (int i = 0; i < t.childCount(); ++i) _versions.push_back(t.GetChild(i)->version());
  _builtPoints = _points;
  _builtClosed = _closed;
}

// A failed build is cached like a good one, so a broken path is retried only after an input
// changes. The returned pointer refers into _built and lasts until the next rebuild, so fetch it
// again rather than keep it.
const Spline* SplinePath::spline() {
  if (Changed()) {
    Transform& t = transform();
    std::vector<Vec3> world;
    if (t.childCount() > 0) {
      for (int i = 0; i < t.childCount(); ++i) world.push_back(t.GetChild(i)->position());
    } else {
      for (Vec3 p : _points) world.push_back(t.TransformPoint(p));
    }
    _built.emplace(Spline::Build(world, _closed, gameObject().path()));
    _error = _built->ok() ? std::string() : _built->error();
    Snapshot();
  }
  return _built->ok() ? &_built->value() : nullptr;
}

// -------------------------------------------------------------- follower

std::string SplineFollower::Where() const { return fmt::format("SplineFollower on '{}'", gameObject().path()); }

const Spline* SplineFollower::Curve() {
  SplinePath* path = _path.get();
  const Spline* s = path ? path->spline() : nullptr;
  if (!s && !_reported) {
    _reported = true;  // once, not every frame
    std::string why = path ? path->error() : _path.IsNull() ? "no path set" : "its path was destroyed";
    log().Error("{}: {}; it does not move", Where(), why);
  }
  return s;
}

void SplineFollower::Place(const Spline& s) {
  Vec3 p = s.PositionAt(_distance);
  if (_faceAlong) {
    transform().SetPositionAndRotation(p, LookRotation(s.TangentAt(_distance)));
  } else {
    transform().SetPosition(p);
  }
}

void SplineFollower::Restart() {
  _distance = 0;
  _fired = false;
  // Cleared before Curve() so that a path still broken is logged again after each restart.
  _reported = false;
  if (const Spline* s = Curve()) Place(*s);
}

void SplineFollower::OnEnable() { Restart(); }

void SplineFollower::Start() {
  // Report a bad end binding at load, not when the end is reached.
  if (_onEnd.method.empty()) return;
  Behaviour* b;
  const MethodInfo* m;
  MethodArg a;
  Bind(b, m, a);
}

void SplineFollower::Update() {
  const Spline* s = Curve();
  if (!s) return;
  // Checked before the distance moves: a NaN added to _distance would stay there, since the
  // comparisons below are false for it.
  if (!std::isfinite(_speed)) {
    log().Once(LogLevel::Error, "spline.speed:" + gameObject().path(),
               fmt::format("{}: speed is not a number; it does not move", Where()));
    return;
  }
  const float len = s->length();
  if (!s->closed() && _distance >= len) return;  // parked at the end
  _distance += _speed * time().deltaTime;
  if (_distance < 0) _distance = 0;
  // On a closed path this stays true in forward travel after the first lap, as the wrap below
  // lands between len and 2 * len: with len 100, 205 becomes 105. _fired is what holds the event
  // to one call.
  bool ended = _distance >= len;
  if (ended && !s->closed()) _distance = len;
  // A closed path keeps going round; the distance stays within one lap so
  // float precision does not wear away on long runs.
  if (s->closed() && len > 0 && _distance >= 2 * len) _distance = std::fmod(_distance, len) + len;
  Place(*s);
  if (ended && !_fired) {
    // Set before the call because the bound method may call Restart(), whose reset would otherwise
    // be overwritten.
    _fired = true;
    FireEnd();
  }
}

// The outputs are meaningful only when this returns true.
bool SplineFollower::Bind(Behaviour*& behaviour, const MethodInfo*& method, MethodArg& arg) {
  auto fail = [&](std::string why) {
    // The reason is part of the key, so a fault found in Start is not logged again at the end,
    // while a different one is.
    log().Once(LogLevel::Error, "spline.end:" + gameObject().path() + ":" + why, fmt::format("{}: onEnd {}", Where(), why));
    return false;
  };
  // An unset target means this object; one that was set but has since been destroyed is an error,
  // not a fallback.
  GameObject* target = _onEnd.target.IsNull() ? &gameObject() : _onEnd.target.get();
  if (!target) return fail(fmt::format("target of '{}' was destroyed", _onEnd.method));
  behaviour = nullptr;
  method = nullptr;
  std::string types;
  for (auto& b : target->behaviours()) {
    if (b->destroyed()) continue;
    types += (types.empty() ? "" : ", ") + b->Type().name;
    if (const MethodInfo* m = b->Type().FindMethod(_onEnd.method)) {
      behaviour = b.get();
      method = m;
      break;
    }
  }
  if (!method)
    return fail(fmt::format("method '{}' is not found on '{}' (its behaviours: {})", _onEnd.method, target->path(),
                            types.empty() ? "none" : types));
  arg = MethodArg{};
  arg.kind = method->arg;
  const std::string& text = _onEnd.argument;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  switch (method->arg) {
    case MethodArg::Kind::None:
      break;
    case MethodArg::Kind::Int: {
      auto [p, ec] = std::from_chars(first, last, arg.i);
      // The whole text must be consumed: for "1.5" parsing stops at the dot, so it is refused as
      // an int.
      if (ec != std::errc() || p != last || text.empty())
        return fail(fmt::format("method '{}' takes an int, argument '{}' is not one", _onEnd.method, text));
      break;
    }
    case MethodArg::Kind::Float: {
      auto [p, ec] = std::from_chars(first, last, arg.f);
      // from_chars accepts "inf" and "nan", hence the extra finite test.
      if (ec != std::errc() || p != last || text.empty() || !std::isfinite(arg.f))
        return fail(fmt::format("method '{}' takes a float, argument '{}' is not one", _onEnd.method, text));
      break;
    }
    case MethodArg::Kind::String:
      arg.s = text;
      break;
  }
  return true;
}

void SplineFollower::FireEnd() {
  if (_onEnd.method.empty()) return;
  Behaviour* b;
  const MethodInfo* m;
  MethodArg a;
  // Looked up afresh rather than kept from Start, since the target or its behaviours may have been
  // destroyed meanwhile.
  if (Bind(b, m, a)) m->invoke(*b, a);
}

void RegisterSplineTypes(TypeRegistry& registry) {
  registry.Add<SplinePath>();
  registry.Add<SplineFollower>();
}

}  // namespace wyrm
