// Forward declarations of the scene layer, so headers need not include each other.
#pragma once

#include "engine/core/id.h"

namespace wyrm {
class World;
class GameObject;
class Transform;
class Behaviour;
class TypeInfo;
class TypeRegistry;
class FieldVisitor;
class RoutineScheduler;
class SceneManager;
class AssetCache;
class System;
class Routine;
using RoutineHandle = GenerationalId<struct RoutineTag>;
template <class T>
class Ref;
template <class... Args>
class Event;

// Types other engine modules define, named by Behaviour's callbacks.
class Collider;
struct Collision;
struct PointerEvent;
}  // namespace wyrm
