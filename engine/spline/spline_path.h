// SplinePath and SplineFollower: a designer path in the scene and a
// behaviour that carries its object along it at an even speed, facing the
// way it goes, and calls a method bound in the scene when it reaches the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/spline/spline.h"

namespace wyrm {

/// The control points are the object's direct children, in order; with no
/// children, the `points` field (in the object's own space) is used.
class SplinePath : public Behaviour {
  WYRM_BEHAVIOUR(SplinePath, Behaviour)
 public:
  void Fields(FieldVisitor& v) override {
    v.Field("closed", _closed, false);
    v.Field("points", _points);
  }

  // Built as the path wakes (with its scene, as a rule), so the follower
  // that first rides it mid-level finds it made.
  void Awake() override { spline(); }

  /// The curve in world space, rebuilt when a control point or the path
  /// moves; null when it cannot be built (see error()).
  const Spline* spline();
  /// Why spline() is null, naming this object.
  const std::string& error() const { return _error; }
  bool closed() const { return _closed; }
  void SetClosed(bool closed) { _closed = closed; }
  void SetPoints(std::vector<Vec3> localPoints) { _points = std::move(localPoints); }

 private:
  bool Changed() const;
  void Snapshot();

  bool _closed = false;
  std::vector<Vec3> _points;
  // What the cached curve was built from.
  std::optional<Result<Spline>> _built;
  bool _builtClosed = false;
  std::vector<uint32_t> _versions;  // the path's, then each child's
  std::vector<Vec3> _builtPoints;
  std::string _error;
};

/// The method called at the end of the path: `method` on the first of the
/// target's behaviours that has it (the target defaults to this object).
/// `argument` is read as the method's int, float or string.
struct SplineEndEvent {
  Ref<GameObject> target;
  std::string method;
  std::string argument;
  void Fields(FieldVisitor& v) {
    v.Field("target", target);
    v.Field("method", method);
    v.Field("argument", argument);
  }
};

class SplineFollower : public Behaviour {
  WYRM_BEHAVIOUR(SplineFollower, Behaviour)
 public:
  void Fields(FieldVisitor& v) override {
    v.Field("path", _path);
    v.Field("speed", _speed, 10.f);
    v.Field("faceAlong", _faceAlong, true);
    v.Field("onEnd", _onEnd);
  }

  /// Distance travelled along the path since it was enabled.
  float distance() const { return _distance; }
  /// The end was reached (a closed path: the first lap was completed).
  bool finished() const { return _fired; }
  float speed() const { return _speed; }
  void SetSpeed(float unitsPerSecond) { _speed = unitsPerSecond; }
  void SetPath(SplinePath* path) { _path = path; }
  void SetFaceAlong(bool face) { _faceAlong = face; }
  SplineEndEvent& onEnd() { return _onEnd; }

  /// Restarts from the start of the path (as enabling does).
  void Restart();

  void OnEnable() override;
  void Start() override;
  void Update() override;

 private:
  const Spline* Curve();
  void Place(const Spline& s);
  void FireEnd();
  /// Finds the end event's method; reports a bad binding once.
  bool Bind(Behaviour*& behaviour, const MethodInfo*& method, MethodArg& arg);
  std::string Where() const;

  Ref<SplinePath> _path;
  float _speed = 10;
  bool _faceAlong = true;
  SplineEndEvent _onEnd;
  float _distance = 0;
  bool _fired = false;
  bool _reported = false;  // the path's problem was logged since the last restart
};

/// Registers SplinePath and SplineFollower for scene files.
void RegisterSplineTypes(TypeRegistry& registry);

}  // namespace wyrm
