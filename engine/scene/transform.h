// Position, rotation and scale of a GameObject, relative to its parent, with
// the world matrix cached until something above it moves.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/fwd.h"

namespace wyrm {

/// Axes a rotation is about: the world's or the object's own.
enum class Space { World = 0, Self = 1 };

class Transform {
 public:
  GameObject& gameObject() const { return *_object; }

  Vec3 localPosition() const { return _localPosition; }
  Quat localRotation() const { return _localRotation; }
  Vec3 localScale() const { return _localScale; }
  Vec3 localEulerAngles() const { return QuatToEuler(_localRotation); }
  // Inline: tweens and movers write thousands of these a frame.
  void SetLocalPosition(Vec3 p) {
    _localPosition = p;
    MarkDirty();
  }
  void SetLocalRotation(Quat q) {
    float len = glm::length(q);
    _localRotation = len > 1e-12f && IsFinite(q) ? q / len : Quat(1, 0, 0, 0);
    MarkDirty();
  }
  void SetLocalScale(Vec3 s) {
    _localScale = s;
    MarkDirty();
  }
  void SetLocalEulerAngles(Vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
  Vec3 lossyScale() const;
  void SetPosition(Vec3 p) {
    if (_parent) return SetPositionUnderParent(p);
    SetLocalPosition(p);
  }
  void SetRotation(Quat q) {
    if (_parent) return SetRotationUnderParent(q);
    SetLocalRotation(q);
  }
  void SetEulerAngles(Vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
  void SetPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }

  const Mat4& localToWorldMatrix() const;
  /// Kept until this transform moves: ten soldiers under one waypoint set
  /// their places through it every frame.
  const Mat4& worldToLocalMatrix() const;

  Vec3 TransformPoint(Vec3 p) const { return Vec3(localToWorldMatrix() * Vec4(p, 1)); }
  Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 InverseTransformPoint(Vec3 p) const { return Vec3(worldToLocalMatrix() * Vec4(p, 1)); }
  Vec3 InverseTransformDirection(Vec3 d) const { return glm::inverse(rotation()) * d; }

  void Translate(Vec3 worldDelta) { SetPosition(position() + worldDelta); }
  /// Rotates by Euler degrees about the object's own axes.
  void Rotate(Vec3 degrees) { SetLocalRotation(_localRotation * EulerToQuat(degrees)); }
  /// Rotates by Euler degrees about the object's own or the world's axes.
  void Rotate(Vec3 degrees, Space space) {
    if (space == Space::Self) return Rotate(degrees);
    SetRotation(EulerToQuat(degrees) * rotation());
  }
  void LookAt(Vec3 target, Vec3 up = kUp);

  Transform* parent() const;
  /// Reparent; with worldPositionStays the world pose is kept. Refuses (and
  /// returns false) to make an object its own ancestor.
  bool SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(_children.size()); }
  /// Room for `n` children, for an anchor that takes one mid-level.
  void ReserveChildren(size_t n) { _children.reserve(n); }
  Transform* GetChild(int i) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int i);
  /// Child by path of names ("a/b/c"), direct children only per segment.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& other) const;

  /// Changes whenever this transform's world matrix may have changed.
  uint32_t version() const;

 private:
  friend class GameObject;
  friend class World;
  void MarkDirty() {
    // Below a dirty transform whose version nobody has read since it
    // changed, every version has moved already and every matrix is stale:
    // a bone set each frame under a moving root costs nothing more.
    if (_dirty && !_versionSeen) return;
    ++_version;
    _dirty = true;
    _inverseValid = false;
    _versionSeen = false;
    if (!_children.empty()) MarkChildrenDirty();
  }
  void MarkChildrenDirty();
  void SetPositionUnderParent(Vec3 p);
  void SetRotationUnderParent(Quat q);

  // What a write touches comes first, to share a cache line (with the
  // owner's destroyed flag just before it).
  Vec3 _localPosition{0};
  Quat _localRotation{1, 0, 0, 0};
  Vec3 _localScale{1};
  uint32_t _version = 1;
  mutable bool _dirty = true;
  // This version or one below was read since the last change here.
  mutable bool _versionSeen = false;
  std::vector<GameObject*> _children;
  GameObject* _object = nullptr;
  GameObject* _parent = nullptr;
  mutable Mat4 _world{1};
  mutable bool _inverseValid = false;
  mutable Mat4 _inverse{1};
};

}  // namespace wyrm
