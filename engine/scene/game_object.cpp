/*
 * Carries an object and its behaviours through reuse, activation and enabling, and answers type
 * queries by walking base links. Flags on both sides decide when a callback may run: a behaviour
 * wakes once, when it is first enabled on an object active in the hierarchy, and goes live after
 * that. The world does the registering, activating and going live, while the code here checks the
 * flags and sets them before calling out, since Awake may call back in. During construction or
 * after destruction, changes only record state.
 */
#include "engine/scene/game_object.h"

#include "engine/core/assert.h"

#include "engine/scene/world.h"

namespace wyrm {

GameObject::~GameObject() = default;

// Puts a recycled object back to its starting state, except for its name, which stays as it was.
void GameObject::Reuse() {
  static const uint32_t kUntagged = HashName("Untagged");
  _tagId = kUntagged;
  _tag.assign("Untagged");
  _layer = 0;
  _sceneId = 0;
  _activeSelf = true;
  _activeInHierarchy = false;
  _constructing = false;
  _destroyed = false;
  _woke = false;
  _edited = false;
  Transform& t = _transform;
  t._localPosition = Vec3(0);
  t._localRotation = Quat(1, 0, 0, 0);
  t._localScale = Vec3(1);
  ++t._version;  // never back to a number a holder of the old one saw
  t._dirty = true;
  t._versionSeen = false;
  t._children.clear();
  t._parent = nullptr;
  t._world = Mat4(1);
  t._inverseValid = false;
  _behaviours.clear();
}

void GameObject::SetTag(std::string tag) {
  // Hashed before the move below, which leaves `tag` without its text.
  _tagId = HashName(tag);
  _tag = std::move(tag);
  _edited = true;
}

void GameObject::SetLayer(int layer) {
  WYRM_ASSERT(layer >= 0 && layer <= 31, "layer must be 0..31");
  // Keeps the range even where execution goes on past the assert: 40 is stored as 31, -1 as 0.
  _layer = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
}

void GameObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  if (_destroyed || _constructing) return;
  // Under an inactive parent only the object's own flag changes, as its state in the hierarchy
  // stays inactive either way.
  bool parentActive = !_transform._parent || _transform._parent->_activeInHierarchy;
  if (!parentActive) return;
  if (active)
    _world->Activate(*this);
  else
    _world->Deactivate(*this);
}

Behaviour* GameObject::AddBehaviour(BehaviourPtr owned) {
  Behaviour* b = owned.get();
  b->_object = this;
  _world->RegisterBehaviour(*b);
  if (!_constructing) {  // a build reads every field from its file next
    DefaultsVisitor defaults;
    b->Fields(defaults);
  }
  // Added to the list before Awake, so GetComponent called from there already finds it.
  _behaviours.push_back(std::move(owned));
  _edited = true;
  if (!_constructing && !_destroyed && _activeInHierarchy) {
    // Set before the call, so that a SetEnabled inside Awake doesn't run Awake again.
    b->_awoken = true;
    _woke = true;
    b->Awake();
    // Awake may have disabled or destroyed the behaviour, deactivated the object, or gone live
    // itself by switching enabled off and on, so each is tested afresh.
    if (b->_enabled && !b->_live && !b->_destroyed && _activeInHierarchy) _world->BehaviourBecameLive(*b);
  }
  return b;
}

Behaviour* GameObject::AddComponent(const TypeInfo& type) {
  if (!type.create) return nullptr;
  void* memory = _world->PoolFor(type).Allocate();
  return AddBehaviour(BehaviourPtr(type.create(memory)));
}

// The first match in the order added, derived types included; destroyed behaviours still in the
// list are skipped.
Behaviour* GameObject::GetComponent(const TypeInfo& type) const {
  for (auto& b : _behaviours)
    if (!b->_destroyed && b->Type().IsA(type)) return b.get();
  return nullptr;
}

std::string GameObject::path() const {
  std::string p = _name;
  // Prepends each ancestor up to the root, giving for example "Ship/Deck/Lamp".
  for (const GameObject* o = _transform._parent; o; o = o->_transform._parent) p = o->_name + "/" + p;
  return p;
}

// ------------------------------------------------------------- behaviour

const TypeInfo& Behaviour::StaticType() {
  static const TypeInfo kType = [] {
    TypeInfo t;
    t.name = "Behaviour";
    return t;
  }();
  return kType;
}

Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  if (_object) _object->_edited = true;
  // The flag is already stored, so an inactive object needs nothing more here.
  if (_destroyed || !_object || _object->_constructing || !_object->_activeInHierarchy) return;
  if (enabled) {
    if (!_awoken) {
      _awoken = true;
      _object->_woke = true;
      ++_world->_structuralChanges;
      Awake();
    }
    // Tested again because Awake may have disabled the behaviour.
    if (!_live && _enabled) _world->BehaviourBecameLive(*this);
  } else if (_live) {
    _world->BehaviourLeftLive(*this);
  }
}

Transform& Behaviour::transform() const { return _object->transform(); }
Time& Behaviour::time() const { return _world->time(); }
Random& Behaviour::random() const { return _world->random(); }
Log& Behaviour::log() const { return _world->log(); }

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  // An inactive or destroyed object runs no routines.
  if (_destroyed || !_object->activeInHierarchy()) return {};
  return _world->routines().Start(std::move(routine), _handle);
}

RoutineHandle Behaviour::StartRoutine(std::string_view name) {
  const RoutineInfo* r = Type().FindRoutine(name);
  WYRM_ASSERT(r, "no routine '" + std::string(name) + "' in the Describe of " + Type().name);
  return r ? r->start(*this) : RoutineHandle{};
}

void Behaviour::StopRoutine(RoutineHandle h) { _world->routines().Stop(h); }
void Behaviour::StopAllRoutines() { _world->routines().StopOwnedBy(_handle); }

// Takes `fn` by value so the coroutine frame owns it during the wait; a reference would dangle.
static Routine InvokeAfter(InlineFunction<void()> fn, float seconds) {
  co_await WaitSeconds(seconds);
  fn();
}

// On an inactive object StartRoutine returns an empty handle and `fn` never runs.
RoutineHandle Behaviour::Invoke(InlineFunction<void()> fn, float seconds) {
  return StartRoutine(InvokeAfter(std::move(fn), seconds));
}

// ------------------------------------------------------------- type info

const MethodInfo* TypeInfo::FindMethod(std::string_view method) const {
  // Starts at the most derived type, so its method hides a base's of the same name.
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& m : t->methods)
      if (m.name == method) return &m;
  return nullptr;
}

const RoutineInfo* TypeInfo::FindRoutine(std::string_view routine) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& r : t->routines)
      if (r.name == routine) return &r;
  return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  // Compares addresses, not names, so each type needs a single TypeInfo.
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

void TypeRegistry::Add(const TypeInfo& type) {
  // The first type registered under a name stays; the registry keeps only pointers, so a type must
  // outlive it.
  if (_byName.count(type.name)) return;
  _types.push_back(&type);
  _byName.emplace(type.name, &type);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = _byName.find(std::string(name));
  return it == _byName.end() ? nullptr : it->second;
}

}  // namespace wyrm
