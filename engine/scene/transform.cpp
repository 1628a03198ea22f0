/*
 * Keeps an object's local position, rotation and scale and derives world values by following
 * parents. World matrices are cached behind a dirty flag and rebuilt on demand, while world
 * rotation and scale are worked out afresh by walking up. Setters given world values convert them
 * to local ones through the parent. SetParent also keeps the root list, scene ids and active state
 * in step with the hierarchy.
 */
#include "engine/scene/transform.h"

#include <algorithm>

#include "engine/scene/world.h"

namespace wyrm {

void Transform::MarkChildrenDirty() {
  for (GameObject* c : _children) c->_transform.MarkDirty();
}

// The walk stops at the first transform already marked, so repeated reads cost little.
uint32_t Transform::version() const {
  // Marks the way up, so the next change above moves this version again.
  for (const Transform* t = this; t && !t->_versionSeen; t = t->_parent ? &t->_parent->_transform : nullptr)
    t->_versionSeen = true;
  return _version;
}


const Mat4& Transform::localToWorldMatrix() const {
  if (_dirty) {
    // Applied to a point, this scales first, then rotates, then translates.
    Mat4 local = glm::translate(Mat4(1), _localPosition) * glm::mat4_cast(_localRotation) * glm::scale(Mat4(1), _localScale);
    _world = _parent ? _parent->_transform.localToWorldMatrix() * local : local;
    _dirty = false;
  }
  return _world;
}

Vec3 Transform::position() const {
  if (!_parent) return _localPosition;
  return Vec3(localToWorldMatrix()[3]);
}

// Composed from the quaternions, not taken from the matrix, where scale would be mixed into the
// axes.
Quat Transform::rotation() const {
  Quat q = _localRotation;
  for (GameObject* p = _parent; p; p = p->_transform._parent) q = p->_transform._localRotation * q;
  return q;
}

// Multiplies scales axis by axis and ignores rotation, so under a rotated parent with uneven scale
// it is only an approximation.
Vec3 Transform::lossyScale() const {
  Vec3 s = _localScale;
  for (GameObject* p = _parent; p; p = p->_transform._parent) s *= p->_transform._localScale;
  return s;
}

const Mat4& Transform::worldToLocalMatrix() const {
  if (!_inverseValid || _dirty) {
    _inverse = glm::inverse(localToWorldMatrix());
    _inverseValid = true;
  }
  return _inverse;
}

// Needs a parent: the pointer is used unchecked.
void Transform::SetPositionUnderParent(Vec3 p) { SetLocalPosition(Vec3(_parent->_transform.worldToLocalMatrix() * Vec4(p, 1))); }

void Transform::SetRotationUnderParent(Quat q) {
  SetLocalRotation(glm::inverse(_parent->_transform.rotation()) * q);
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::LookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - position();
  // A target at this position gives no direction, so the rotation is left alone.
  if (glm::length(d) < 1e-6f || !IsFinite(d)) return;
  SetRotation(LookRotation(d, up));
}

Transform* Transform::parent() const { return _parent ? &_parent->_transform : nullptr; }

// Returns false only when the new parent is this object or one of its descendants, and then
// nothing has changed. The present parent counts as success.
bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* np = newParent ? newParent->_object : nullptr;
  if (np == _parent) return true;
  for (GameObject* a = np; a; a = a->_transform._parent)
    if (a == _object) return false;  // would make a cycle
  World& world = _object->world();
  // World values and the active state are read before the links change, because they depend on the
  // old parent.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  bool wasActive = _object->activeInHierarchy();
  if (_parent) {
    auto& ch = _parent->_transform._children;
    ch.erase(std::remove(ch.begin(), ch.end(), _object), ch.end());
  } else {
    world.RemoveRoot(*_object);
  }
  _parent = np;
  if (np) {
    np->_transform._children.push_back(_object);
    // Objects follow their parent's scene.
    FrameArena::Scope scope(world.frameArena());
    // An explicit stack carries the new scene id to the whole subtree without recursion.
    ScratchVector<GameObject*> stack({_object}, &world.frameArena());
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      o->_sceneId = np->_sceneId;
      for (GameObject* c : o->_transform._children) stack.push_back(c);
    }
  } else {
    world.AddRoot(*_object);
  }
  _dirty = false;  // force a full re-mark below
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    if (np) {
      Vec3 ps = np->_transform.lossyScale();
      // World scale 6 under a parent scale of 2 becomes local 3. Where the parent's scale is zero
      // no division is possible, so the world value is used as it is.
      SetLocalScale(Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z));
    } else {
      SetLocalScale(ws);
    }
  } else {
    MarkDirty();
  }
  // An object under construction or destroyed gets no activation change from a move.
  if (!_object->_constructing && !_object->destroyed()) {
    bool nowActive = _object->activeSelf() && (!np || np->activeInHierarchy());
    if (nowActive && !wasActive) world.Activate(*_object);
    if (!nowActive && wasActive) world.Deactivate(*_object);
  }
  return true;
}

Transform* Transform::GetChild(int i) const {
  if (i < 0 || i >= static_cast<int>(_children.size())) return nullptr;
  return &_children[static_cast<size_t>(i)]->_transform;
}

int Transform::GetSiblingIndex() const {
  const auto& list = _parent ? _parent->_transform._children : _object->world().roots();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == _object) return static_cast<int>(i);
  return 0;
}

// The index refers to the list without this object: in A, B, C, giving A index 1 yields B, A, C.
// Values out of range go to the nearest end, and a root is left where it is.
void Transform::SetSiblingIndex(int i) {
  if (!_parent) return;
  auto& ch = _parent->_transform._children;
  ch.erase(std::remove(ch.begin(), ch.end(), _object), ch.end());
  i = std::clamp(i, 0, static_cast<int>(ch.size()));
  ch.insert(ch.begin() + i, _object);
}

// An empty path returns this transform. At each level only the first live child with the name is
// followed, so a later namesake is not tried if the rest of the path fails.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view seg = path.substr(0, slash);
    const Transform* next = nullptr;
    for (GameObject* c : t->_children)
      if (!c->destroyed() && c->name() == seg) {
        next = &c->_transform;
        break;
      }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
  for (const GameObject* o = _object; o; o = o->_transform._parent)
    if (&o->_transform == &other) return true;
  return false;
}

}  // namespace wyrm
