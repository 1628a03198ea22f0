// GameObject: a named node of the scene with a Transform, a tag, a layer, an
// active flag and its behaviours. Created and destroyed through the World.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/hash.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/behaviour_pool.h"
#include "engine/scene/handle.h"
#include "engine/scene/ref.h"
#include "engine/scene/transform.h"

namespace wyrm {

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& name() const { return _name; }
  void SetName(std::string name) {
    _name = std::move(name);
    _edited = true;
  }
  const std::string& tag() const { return _tag; }
  uint32_t tagId() const { return _tagId; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return _tag == tag; }
  bool HasTag(uint32_t tagId) const { return _tagId == tagId; }
  int layer() const { return _layer; }
  /// Layers are 0..31; others are clamped (with an assert in debug use).
  void SetLayer(int layer);

  bool activeSelf() const { return _activeSelf; }
  bool activeInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);

  Transform& transform() { return _transform; }
  const Transform& transform() const { return _transform; }
  World& world() const { return *_world; }
  ObjectHandle handle() const { return _handle; }
  Ref<GameObject> ref() { return Ref<GameObject>(this); }
  bool destroyed() const { return _destroyed; }
  /// Kept across scene loads.
  bool persistent() const { return _sceneId == 0; }
  uint32_t sceneId() const { return _sceneId; }

  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(T::StaticType()));
  }
  /// By type (scene files); null for abstract types.
  Behaviour* AddComponent(const TypeInfo& type);

  template <class T>
  T* GetComponent() const {
    for (auto& b : _behaviours)
      if (!b->_destroyed)
        if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  Behaviour* GetComponent(const TypeInfo& type) const;
  /// Appends; `out` may be a std::vector or a ScratchVector.
  template <class T, class A>
  void GetComponents(std::vector<T*, A>& out) const {
    for (auto& b : _behaviours)
      if (!b->_destroyed)
        if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
  }
  /// This object and its descendants, depth-first, parent before children.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* c : _transform._children)
      if (!c->_destroyed)
        if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T, class A>
  void GetComponentsInChildren(std::vector<T*, A>& out, bool includeInactive = false) const {
    if (!includeInactive && !_activeInHierarchy) return;
    GetComponents(out);
    for (GameObject* c : _transform._children)
      if (!c->_destroyed) c->GetComponentsInChildren(out, includeInactive);
  }
  /// This object, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->_transform._parent)
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  const std::vector<BehaviourPtr>& behaviours() const { return _behaviours; }
  /// Object path from its root ("Root/Child/Leaf").
  std::string path() const;

 private:
  friend class World;
  friend class Transform;
  friend class Behaviour;
  GameObject() = default;
  Behaviour* AddBehaviour(BehaviourPtr b);
  /// Back to a new object's state, freed behaviours gone, keeping the room
  /// its name and lists had.
  void Reuse();

  World* _world = nullptr;
  ObjectHandle _handle;
  uint32_t _tagId = HashName("Untagged");
  int _layer = 0;
  uint32_t _sceneId = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _constructing = false;  // built by a scene load: no callbacks until activated
  bool _destroyed = false;  // next to the transform: a tween reads both
  // Some behaviour here has been woken: without, a teardown has no
  // callbacks to make here and need not look at the behaviours.
  bool _woke = false;
  // Renamed, retagged, or a behaviour added, removed, destroyed or switched
  // on or off since the build that made it: a reload builds it again
  // instead of checking each behaviour and text.
  bool _edited = false;
  Transform _transform;
  std::string _name;
  std::string _tag = "Untagged";
  std::vector<BehaviourPtr> _behaviours;
};

template <class T>
T* Behaviour::GetComponent() const {
  return _object->GetComponent<T>();
}

}  // namespace wyrm
