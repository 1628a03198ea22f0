// Behaviour: a game component on a GameObject, called by the World at fixed
// points of the frame. Declare a type with WYRM_BEHAVIOUR and its designer
// fields in Fields().
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/scene/fields.h"
#include "engine/scene/handle.h"
#include "engine/scene/ref.h"
#include "engine/scene/routine.h"
#include "engine/scene/type_info.h"

namespace wyrm {

class Behaviour {
 public:
  static const TypeInfo& StaticType();
  virtual const TypeInfo& Type() const { return StaticType(); }
  virtual ~Behaviour();
  Behaviour() = default;
  Behaviour(const Behaviour&) = delete;
  Behaviour& operator=(const Behaviour&) = delete;

  /// Designer fields; see FieldVisitor.
  virtual void Fields(FieldVisitor&) {}

  // Lifecycle. Preload runs once for each behaviour a scene or template
  // builds, after every field is read and before anything wakes, whether
  // its object is active or not: what a first showing mid-game would load
  // is loaded here instead. Awake runs the first time the object is
  // active; Start runs before the behaviour's first FixedUpdate/Update.
  virtual void Preload() {}
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Contacts, delivered after the physics step.
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnParticleCollision(GameObject&) {}
  // Pointer over this object's colliders (through the main camera).
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerDrag(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}

  bool enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return _live; }

  GameObject& gameObject() const { return *_object; }
  Transform& transform() const;
  World& world() const { return *_world; }
  BehaviourHandle handle() const { return _handle; }
  bool destroyed() const { return _destroyed; }

  Time& time() const;
  Random& random() const;
  Log& log() const;

  template <class T>
  T* GetComponent() const;

  /// Runs the routine at once up to its first wait; it ends when this
  /// object is deactivated or destroyed.
  RoutineHandle StartRoutine(Routine routine);
  /// Starts a routine declared with TypeBuilder::Routine; an unknown name
  /// is a programming error.
  RoutineHandle StartRoutine(std::string_view name);
  void StopRoutine(RoutineHandle h);
  void StopAllRoutines();
  /// Calls fn after `seconds` of game time (as a routine of this behaviour).
  RoutineHandle Invoke(InlineFunction<void()> fn, float seconds);

 private:
  friend class World;
  friend class GameObject;
  GameObject* _object = nullptr;
  World* _world = nullptr;
  BehaviourHandle _handle;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _startQueued = false;
  bool _live = false;  // OnEnable ran and OnDisable has not
  bool _destroyed = false;
  bool _inLists = false;
  int _slot[3] = {-1, -1, -1};  // index in the fixed / update / late lists
};

}  // namespace wyrm
