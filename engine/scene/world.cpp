/*
 * Runs a scene's object and behaviour life from creation to freeing, and the frame that drives it.
 * Objects and behaviours sit in id-indexed slots and are reached through handles. Activation wakes
 * a behaviour and queues its Start, and only a started, live one enters the per-phase, per-type
 * update lists. Destroy merely marks and queues; Settle, at the end of Step, runs the shutdown
 * callbacks, frees the memory and closes the gaps left in the lists. Much of the code therefore
 * assumes that callbacks can add, disable or destroy things while a loop is running.
 */
#include "engine/scene/world.h"

#include "engine/core/prefetch.h"
#include "engine/scene/scene_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace wyrm {

namespace detail {
GameObject* ResolveObject(const World* w, ObjectHandle h) { return w ? w->ResolveObject(h) : nullptr; }
Behaviour* ResolveBehaviour(const World* w, BehaviourHandle h) { return w ? w->ResolveBehaviour(h) : nullptr; }
GameObject* OwnerOf(Behaviour* b) { return b ? &b->gameObject() : nullptr; }
}  // namespace detail

// A function-local static, so the pointer a World takes when its desc names no types stays valid
// and can be dereferenced without a null check.
const TypeRegistry& World::EmptyRegistry() {
  static const TypeRegistry kEmpty;
  return kEmpty;
}

World::World(const WorldDesc& d)
    : _clock(d.clock ? d.clock : std::make_shared<SteadyClock>()),
      _random(d.seed),
      _assets(d.assetRoot),
      _types(d.types ? d.types : &EmptyRegistry()),
      _templates(std::make_unique<TemplateLibrary>(_assets, *_types)),
      _routines(*this),
      _scenes(*this),
      _headless(d.headless),
      _seed(d.seed),
      _maxFixedSteps(d.maxFixedStepsPerFrame) {}

World::~World() {
  // Behaviours see every service while they shut down; services go after.
  std::vector<GameObject*> roots = _roots;
  // Flags every tree before the first callback runs, so no shutdown callback sees a doomed object
  // as unmarked. The roots are walked from a copy because DestroyNow edits _roots.
  for (GameObject* r : roots) MarkDestroyed(*r);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyNow(**it);
  // Shutdown callbacks may queue further destroys. The bound stops callbacks that keep queuing
  // from hanging the destructor.
  for (int guard = 0; guard < 64 && (!_destroyQueue.empty() || !_destroyBehaviourQueue.empty()); ++guard) Settle();
  _routines.Clear();
  // Releases services in the reverse of _serviceOrder, so a later one goes while the earlier ones
  // it may use still exist.
  for (auto it = _serviceOrder.rbegin(); it != _serviceOrder.rend(); ++it) _services.erase(*it);
  _services.clear();
  _persistent.clear();
  _systems.clear();
}

// ---------------------------------------------------------------- objects

BehaviourPool& World::PoolFor(const TypeInfo& type) {
  // Keyed by the TypeInfo's address, which works because each type has one static TypeInfo. The
  // lookup inserts a null entry on first use, and the next line fills it.
  auto& pool = _pools[&type];
  if (!pool) pool = std::make_unique<BehaviourPool>(type.size);
  return *pool;
}

// Takes an id, then reuses the object left in that slot or makes one. With `constructing` set the
// object starts inactive whatever its parent is, so a later activation sees a change and wakes it.
GameObject& World::NewObject(std::string_view name, Transform* parent, uint32_t sceneId, bool constructing) {
  ObjectHandle id = _objectIds.Allocate();
  // Slots hold owning pointers, so growing the vector moves the pointers and not the objects;
  // GameObject addresses stay valid.
  if (_objects.size() < _objectIds.capacity()) _objects.resize(_objectIds.capacity());
  std::unique_ptr<GameObject>& slot = _objects[id.index];
  if (slot) slot->Reuse();
  else slot.reset(new GameObject());
  GameObject& o = *slot;
  o._world = this;
  o._handle = id;
  o._name.assign(name);
  o._transform._object = &o;
  o._constructing = constructing;
  o._sceneId = sceneId;
  ++_structuralChanges;
  if (parent) {
    GameObject& p = parent->gameObject();
    o._transform._parent = &p;
    p._transform._children.push_back(&o);
    o._activeInHierarchy = !constructing && p._activeInHierarchy;
    // The parent's scene wins over the sceneId argument, which keeps a tree in one scene as it is
    // built.
    o._sceneId = p._sceneId;
  } else {
    AddRoot(o);
    o._activeInHierarchy = !constructing;
  }
  ++_liveObjects;
  return o;
}

GameObject& World::CreateObject(std::string name, Transform* parent) {
  // Needs no Activate call: the new object has no behaviours to wake, and NewObject has already
  // set its active flag from the parent.
  return NewObject(name, parent, _scenes.activeSceneId(), false);
}

void World::AddRoot(GameObject& o) { _roots.push_back(&o); }

void World::RemoveRoot(GameObject& o) {
  // From the back: teardown goes newest first, which keeps this O(1).
  for (size_t i = _roots.size(); i-- > 0;)
    if (_roots[i] == &o) {
      // An ordered erase rather than a swap with the last: Find returns the first matching root,
      // so root order matters.
      _roots.erase(_roots.begin() + static_cast<long>(i));
      return;
    }
}

void World::RegisterBehaviour(Behaviour& b) {
  BehaviourHandle id = _behaviourIds.Allocate();
  if (_behaviours.size() < _behaviourIds.capacity()) _behaviours.resize(_behaviourIds.capacity());
  // A plain pointer that does not own; the object's own list does. Whoever frees a behaviour must
  // clear this entry and give back the id.
  _behaviours[id.index] = &b;
  b._handle = id;
  ++_structuralChanges;
  b._world = this;
  // Counting at creation lets the update lists reserve room early, so going live later seldom has
  // to allocate.
  CountInLists(b.Type(), +1);
}

// For "a/b/c" this matches a root named "a" and hands "b/c" to Transform::Find. If that root lacks
// the rest, later roots of the same name are still tried. Inactive roots are found too; destroyed
// ones are skipped.
GameObject* World::Find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (GameObject* r : _roots) {
    if (r->_destroyed || r->_name != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->_transform.Find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

void World::DontDestroyOnLoad(GameObject& object) {
  // Climbs to the root first, because UnloadScene chooses its victims by the root's _sceneId
  // alone. Marking just a child would not save it.
  GameObject* root = &object;
  while (root->_transform._parent) root = root->_transform._parent;
  FrameArena::Scope scope(_frameArena);
  ScratchVector<GameObject*> stack({root}, &_frameArena);
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->_sceneId = 0;
    for (GameObject* c : o->_transform._children) stack.push_back(c);
  }
}

// ------------------------------------------------------------- activation

void World::UpdateHierarchyActive(GameObject& o, bool parentActive, ScratchVector<GameObject*>& changed) {
  // The effective state needs an active parent, the object's own switch and no destroy mark.
  bool now = parentActive && o._activeSelf && !o._destroyed;
  // An unchanged object ends the descent, since nothing below it can change either. A child
  // switched off by itself stays off when its parent comes on, and its subtree is not visited.
  if (now == o._activeInHierarchy) return;
  o._activeInHierarchy = now;
  // Added before its children, so callbacks later run parent first.
  changed.push_back(&o);
  for (GameObject* c : o._transform._children) UpdateHierarchyActive(*c, now, changed);
}

// Works in two passes: all flags in the subtree are set first, then callbacks run, so an Awake
// already sees its children as active. _activeSelf must be set before the call. Objects whose
// effective state did not change get no callbacks.
void World::Activate(GameObject& o) {
  FrameArena::Scope scope(_frameArena);
  ScratchVector<GameObject*> changed(&_frameArena);
  bool parentActive = !o._transform._parent || o._transform._parent->_activeInHierarchy;
  UpdateHierarchyActive(o, parentActive, changed);
  for (GameObject* c : changed) {
    // Awake/OnEnable may add behaviours or change activation: index loop and re-check.
    for (size_t i = 0; i < c->_behaviours.size(); ++i) {
      if (!c->_activeInHierarchy || c->_destroyed) break;
      Behaviour* b = c->_behaviours[i].get();
      if (b->_destroyed) continue;
      if (!b->_awoken) {
        // Set before the call so that Awake cannot run twice if it triggers another activation.
        // Awake does not depend on _enabled: a disabled behaviour on an active object still gets
        // it.
        b->_awoken = true;
        c->_woke = true;
        ++_structuralChanges;  // a first wake sets a behaviour up, like making it
        b->Awake();
      }
      // Checked afresh because Awake may have disabled or destroyed the behaviour, switched off
      // its object, or already made it live.
      if (b->_enabled && !b->_live && !b->_destroyed && c->_activeInHierarchy) BehaviourBecameLive(*b);
    }
  }
}

// Mirrors Activate: flags drop for the whole subtree before the first OnDisable, and only
// behaviours that were live get the call.
void World::Deactivate(GameObject& o) {
  FrameArena::Scope scope(_frameArena);
  ScratchVector<GameObject*> changed(&_frameArena);
  bool parentActive = !o._transform._parent || o._transform._parent->_activeInHierarchy;
  UpdateHierarchyActive(o, parentActive, changed);
  for (GameObject* c : changed)
    for (size_t i = 0; i < c->_behaviours.size(); ++i) {
      Behaviour* b = c->_behaviours[i].get();
      if (b->_live) BehaviourLeftLive(*b);
    }
  _routines.StopInactive();
}

void World::BehaviourBecameLive(Behaviour& b) {
  b._live = true;
  b.OnEnable();
  // OnEnable may have disabled or destroyed the behaviour; going on would queue or list one that
  // should not run.
  if (!b._live || b._destroyed) return;
  if (!b._started) {
    // The flag keeps a behaviour switched off and on again before its Start from being queued
    // twice.
    if (!b._startQueued) {
      b._startQueued = true;
      _startQueue.push_back(b._handle);
    }
  } else {
    AddToLists(b);
  }
}

void World::BehaviourLeftLive(Behaviour& b) {
  b._live = false;
  // Leaves the lists before OnDisable, so the behaviour is no longer due for updates whatever the
  // callback does.
  RemoveFromLists(b);
  b.OnDisable();
}

void World::FlushStarts() {
  // A Start may make more behaviours live; these land in _startQueue and run in the next round.
  // After 16 rounds the rest wait for the next call, so a chain of spawns cannot stall the frame.
  for (int round = 0; round < 16 && !_startQueue.empty(); ++round) {
    // Swapping gives the loop a list that new entries do not touch, and both vectors keep their
    // memory.
    _startScratch.swap(_startQueue);
    for (BehaviourHandle h : _startScratch) {
      Behaviour* b = ResolveBehaviour(h);
      if (!b) continue;
      // Cleared before the live check, so a behaviour disabled while waiting can queue again when
      // it is next enabled.
      b->_startQueued = false;
      if (!b->_live || b->_started) continue;
      // Set before Start: if Start switches the behaviour off and on, it goes straight to the
      // lists instead of queuing a second Start. AddToLists ignores the repeated add below.
      b->_started = true;
      b->Start();
      if (b->_live && !b->_destroyed) AddToLists(*b);
    }
    _startScratch.clear();
  }
}

// ------------------------------------------------------------ update lists

static bool HasPhase(const TypeInfo& t, int phase) {
  // Phase numbers here index _lists and Behaviour::_slot as well, so all three must keep the same
  // order: fixed, update, late.
  return phase == 0 ? t.hasFixedUpdate : phase == 1 ? t.hasUpdate : t.hasLateUpdate;
}

// Finds the type's bucket by linear search, or appends one. Buckets stay in the order their types
// were first met, and RunPhase calls them in that order. A derived type has its own bucket, apart
// from its base.
World::Bucket& World::BucketOf(int phase, const TypeInfo& type) {
  auto& buckets = _lists[phase];
  size_t bi = 0;
  while (bi < buckets.size() && buckets[bi].type != &type) ++bi;
  if (bi == buckets.size()) {
    if (buckets.empty()) buckets.reserve(64);  // every type the game has
    buckets.push_back(Bucket{&type, {}, 0, 0});
    buckets.back().items.reserve(16);
  }
  return buckets[bi];
}

void World::CountInLists(const TypeInfo& type, int change) {
  for (int p = 0; p < 3; ++p) {
    if (!HasPhase(type, p)) continue;
    Bucket& bucket = BucketOf(p, type);
    // Clamped at zero so that a surplus decrement cannot take the count below it.
    bucket.instances = change < 0 && bucket.instances == 0 ? 0 : bucket.instances + change;
    // Doubling spares a reallocation per instance: with room for 16, the 17th instance reserves
    // 34.
    if (bucket.items.capacity() < bucket.instances) bucket.items.reserve(bucket.instances * 2);
  }
}

void World::AddToLists(Behaviour& b) {
  if (b._inLists) return;
  b._inLists = true;
  const TypeInfo& type = b.Type();
  for (int p = 0; p < 3; ++p) {
    if (!HasPhase(type, p)) continue;
    Bucket& bucket = BucketOf(p, type);
    // Remembers the position so that removal needs no search through the items.
    b._slot[p] = static_cast<int>(bucket.items.size());
    bucket.items.push_back(&b);
  }
}

void World::RemoveFromLists(Behaviour& b) {
  if (!b._inLists) return;
  b._inLists = false;
  const TypeInfo& type = b.Type();
  for (int p = 0; p < 3; ++p) {
    if (b._slot[p] < 0) continue;
    for (Bucket& bucket : _lists[p]) {
      if (bucket.type != &type) continue;
      // Nulls the entry instead of erasing it. Erasing would shift the entries behind it, breaking
      // their _slot values and any RunBucket loop now walking the list. Settle closes the gap
      // later.
      bucket.items[b._slot[p]] = nullptr;
      ++bucket.holes;
      _listsDirty = true;
      break;
    }
    b._slot[p] = -1;
  }
}

size_t World::updateListSize() const {
  // Holes are not behaviours: 10 entries with 3 holes count as 7. Only the Update phase is
  // counted.
  size_t n = 0;
  for (auto& bucket : _lists[kUpdate]) n += bucket.items.size() - bucket.holes;
  return n;
}

// Calls grouped by type keep the indirect branch predictable.
// Behaviours live wherever their objects were made, so the next few are
// fetched ahead, and (once a behaviour is here) its object's transform,
// which most updates read first; that hides most of the pointer chase.
template <class Call>
static void RunBucket(std::vector<Behaviour*>& items, Call call) {
  constexpr size_t kAhead = 8;
  // The length is fixed up front, so a behaviour appended during the pass gets its first call in
  // the next one.
  size_t n = items.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      if (Behaviour* ahead = items[i + kAhead]) Prefetch(ahead);
    if (i + kAhead / 2 < n)
      if (Behaviour* near = items[i + kAhead / 2]) Prefetch(&near->gameObject().transform());
    Behaviour* b = items[i];  // re-read: a call may grow the list
    if (b) call(b);
  }
}

void World::RunPhase(Phase phase) {
  auto& buckets = _lists[phase];
  // By index with the size read each time, because a callback can create the first instance of a
  // type and so append a bucket.
  for (size_t bi = 0; bi < buckets.size(); ++bi) {
    auto& items = buckets[bi].items;
    switch (phase) {
      case kFixed: RunBucket(items, [](Behaviour* b) { b->FixedUpdate(); }); break;
      case kUpdate: RunBucket(items, [](Behaviour* b) { b->Update(); }); break;
      case kLate: RunBucket(items, [](Behaviour* b) { b->LateUpdate(); }); break;
    }
  }
}

// ---------------------------------------------------------------- destroy

void World::Destroy(GameObject& object, float delay) {
  // A second Destroy does nothing, even with a different delay. Otherwise the object is marked at
  // once, while its callbacks and freeing wait for Settle.
  if (object._destroyed) return;
  if (delay > 0) {
    // The due time is in scaled game time, so the countdown stands still while timeScale is 0. A
    // handle is kept, not a pointer, because the object may be gone by then.
    _delayed.push_back(DelayedDestroy{_time.time + delay, object._handle, {}});
    return;
  }
  MarkDestroyed(object);
  _destroyQueue.push_back(object._handle);
  _routines.StopInactive();
}

void World::Destroy(Behaviour& b, float delay) {
  if (b._destroyed) return;
  if (delay > 0) {
    _delayed.push_back(DelayedDestroy{_time.time + delay, {}, b._handle});
    return;
  }
  b._destroyed = true;
  b._object->_edited = true;
  // Updates stop now, but _live stays set: DestroyBehaviourNow reads it to decide whether
  // OnDisable is still owed.
  RemoveFromLists(b);
  _destroyBehaviourQueue.push_back(b._handle);
  _routines.StopOwnedBy(b._handle);
}

void World::MarkDestroyed(GameObject& o) {
  // Keeps _liveObjects right: each object is subtracted once, even if a child was destroyed before
  // its parent.
  if (o._destroyed) return;
  o._destroyed = true;
  --_liveObjects;
  for (auto& b : o._behaviours) {
    b->_destroyed = true;
    RemoveFromLists(*b);
  }
  for (GameObject* c : o._transform._children) MarkDestroyed(*c);
}

// Walks the subtree parent first and makes two passes, so every OnDisable comes before the first
// OnDestroy. Memory is freed only after both, which lets callbacks still reach other objects in
// the subtree. The objects must have been marked destroyed already.
void World::DestroyNow(GameObject& o) {
  // Callbacks first (disable, then destroy), then free the memory.
  FrameArena::Scope scope(_frameArena);
  ScratchVector<GameObject*> order(&_frameArena);
  ScratchVector<GameObject*> stack({&o}, &_frameArena);
  while (!stack.empty()) {
    GameObject* x = stack.back();
    stack.pop_back();
    order.push_back(x);
    // Pushed in reverse so that the stack yields them in order: for children A and B, B goes in
    // first and A comes out first.
    for (auto it = x->_transform._children.rbegin(); it != x->_transform._children.rend(); ++it) stack.push_back(*it);
  }
  // Most of a level's objects were never shown: nothing of theirs to call.
  for (GameObject* x : order)
    for (size_t i = 0; x->_woke && i < x->_behaviours.size(); ++i) {
      Behaviour* b = x->_behaviours[i].get();
      if (b->_live) {
        // The flag is cleared before the call, so the callback cannot be made a second time.
        b->_live = false;
        b->OnDisable();
      }
    }
  for (GameObject* x : order)
    for (size_t i = 0; x->_woke && i < x->_behaviours.size(); ++i) {
      Behaviour* b = x->_behaviours[i].get();
      if (b->_awoken) {
        b->_awoken = false;
        b->OnDestroy();
      }
    }
  FreeObject(o);
}

// Frees memory and ids but runs no callbacks. The GameObject itself stays in its slot for
// NewObject to reuse; only its behaviours, child list and id are given up.
void World::FreeObject(GameObject& o) {
  // Detach from the parent (or the root list), then free the subtree.
  if (GameObject* p = o._transform._parent) {
    auto& ch = p->_transform._children;
    // Keeps the remaining siblings in order.
    ch.erase(std::remove(ch.begin(), ch.end(), &o), ch.end());
    o._transform._parent = nullptr;
  } else {
    RemoveRoot(o);
  }
  FrameArena::Scope scope(_frameArena);
  ScratchVector<GameObject*> stack({&o}, &_frameArena);
  ScratchVector<GameObject*> all(&_frameArena);
  while (!stack.empty()) {
    GameObject* x = stack.back();
    stack.pop_back();
    all.push_back(x);
    for (GameObject* c : x->_transform._children) stack.push_back(c);
  }
  // One pass, each behaviour's ids given back as it is freed (the two id
  // pools are apart, so each keeps the order it always had).
  for (GameObject* x : all) {
    for (auto& b : x->_behaviours) {
      CountInLists(b->Type(), -1);
      // This table holds plain pointers, so the entry must be cleared before the behaviour is
      // freed below.
      _behaviours[b->_handle.index] = nullptr;
      _behaviourIds.Free(b->_handle);
      ++_structuralChanges;
    }
    // x waits in its slot for reuse holding no lists: slots are reused in a
    // changing order, so each kept list would be the most that slot ever
    // held, and the heap would creep up with every reload.
    std::vector<GameObject*>().swap(x->_transform._children);
    _objectIds.Free(x->_handle);
    decltype(x->_behaviours)().swap(x->_behaviours);  // frees them
    ++_structuralChanges;
  }
}

// The single-behaviour counterpart of DestroyNow, for an object that lives on. Everything that
// reads b, such as its type and handle, must come before the erase that frees it.
void World::DestroyBehaviourNow(Behaviour& b) {
  if (b._live) {
    b._live = false;
    b.OnDisable();
  }
  if (b._awoken) {
    b._awoken = false;
    b.OnDestroy();
  }
  GameObject& o = *b._object;
  o._edited = true;
  CountInLists(b.Type(), -1);
  _behaviours[b._handle.index] = nullptr;
  _behaviourIds.Free(b._handle);
  ++_structuralChanges;
  auto& list = o._behaviours;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &b) {
      list.erase(it);  // frees b
      break;
    }
}

void World::UnloadScene(uint32_t sceneId) {
  // Systems are told first, while the scene's objects still exist and are unmarked.
  for (size_t i = 0; i < _systems.size(); ++i) _systems[i]->OnSceneUnload(*this);
  FrameArena::Scope scope(_frameArena);
  // A separate list is needed because DestroyNow removes entries from _roots.
  ScratchVector<GameObject*> victims(&_frameArena);
  for (GameObject* r : _roots)
    if (r->_sceneId == sceneId) victims.push_back(r);
  // Marks all victims before any callback, so one dying tree does not meet another that still
  // looks intact. Unlike Destroy, this call then runs the callbacks and frees the memory itself,
  // without waiting for Settle.
  for (GameObject* r : victims) MarkDestroyed(*r);
  _routines.StopInactive();
  for (auto it = victims.rbegin(); it != victims.rend(); ++it) DestroyNow(**it);
  // Drops waiting Starts whose behaviours have just gone.
  _startQueue.erase(std::remove_if(_startQueue.begin(), _startQueue.end(),
                                   [this](BehaviourHandle h) { return ResolveBehaviour(h) == nullptr; }),
                    _startQueue.end());
}

void World::Settle() {
  if (!_delayed.empty()) {
    for (size_t i = 0; i < _delayed.size();) {
      // Destroy(o, 2) at time 10 is stored as 12 and falls due in the first Settle at or after
      // that. The small tolerance absorbs rounding in the summed time.
      if (_delayed[i].time <= _time.time + 1e-9) {
        // Copied before the erase, which moves the next entry into this position; that is also why
        // i does not advance here. An entry names either an object or a behaviour, and the other
        // handle is empty.
        DelayedDestroy d = _delayed[i];
        _delayed.erase(_delayed.begin() + static_cast<long>(i));
        if (GameObject* o = ResolveObject(d.object)) Destroy(*o);
        if (Behaviour* b = ResolveBehaviour(d.behaviour)) Destroy(*b);
      } else {
        ++i;
      }
    }
  }
  // Repeats because OnDisable and OnDestroy may destroy more. Whatever is left after 64 rounds
  // stays queued for the next Settle.
  for (int guard = 0; guard < 64 && (!_destroyQueue.empty() || !_destroyBehaviourQueue.empty()); ++guard) {
    // Callbacks may queue more: take this round's and leave the queue's memory.
    FrameArena::Scope scope(_frameArena);
    ScratchVector<ObjectHandle> objects(_destroyQueue.begin(), _destroyQueue.end(), &_frameArena);
    _destroyQueue.clear();
    // The alive check also covers a child queued beside its parent: once the parent's subtree is
    // freed, the child's handle is stale and is skipped. Behaviours come after objects for the
    // same reason.
    for (ObjectHandle h : objects) {
      // Marked destroyed, so resolve through the slot directly.
      if (_objectIds.alive(h)) DestroyNow(*_objects[h.index]);
    }
    ScratchVector<BehaviourHandle> behaviours(_destroyBehaviourQueue.begin(), _destroyBehaviourQueue.end(),
                                              &_frameArena);
    _destroyBehaviourQueue.clear();
    for (BehaviourHandle h : behaviours)
      if (_behaviourIds.alive(h)) DestroyBehaviourNow(*_behaviours[h.index]);
  }
  _routines.Collect();
  _scenes.CompletePending();
  // Squeezes out the holes in order and rewrites each _slot: [A, null, C] becomes [A, C], with C's
  // slot going from 2 to 1. This moves entries, so it must not happen while RunBucket is walking a
  // list.
  if (_listsDirty) {
    for (auto& phase : _lists)
      for (Bucket& bucket : phase) {
        if (!bucket.holes) continue;
        size_t w = 0;
        // The bucket vector's position in _lists is its phase number, which picks the _slot entry
        // to rewrite.
        int p = static_cast<int>(&phase - _lists);
        for (size_t r = 0; r < bucket.items.size(); ++r) {
          Behaviour* b = bucket.items[r];
          if (!b) continue;
          b->_slot[p] = static_cast<int>(w);
          bucket.items[w++] = b;
        }
        bucket.items.resize(w);
        bucket.holes = 0;
      }
    _listsDirty = false;
  }
}

// ------------------------------------------------------------------ frame

void World::AddSystem(System& system) {
  // Adding the same system twice would run its hooks twice a frame. Only the address is kept, so
  // the system must stay alive until it is removed.
  if (std::find(_systems.begin(), _systems.end(), &system) != _systems.end()) return;
  _systems.push_back(&system);
  SortSystems();
}

void World::RemoveSystem(System& system) {
  _systems.erase(std::remove(_systems.begin(), _systems.end(), &system), _systems.end());
}

void World::SortSystems() {
  // A stable sort keeps systems of equal order in the sequence they were added.
  std::stable_sort(_systems.begin(), _systems.end(), [](System* a, System* b) { return a->order() < b->order(); });
}

namespace {
// Adds the time `fn` takes to `slot` when profiling; otherwise just calls it.
template <class F>
void Timed(bool on, double& slot, F&& fn) {
  if (!on) return fn();
  auto t0 = std::chrono::steady_clock::now();
  fn();
  // Adds rather than assigns, since one slot is timed several times a frame; Step zeroes the slots
  // at the start.
  slot += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

// Only records the change; Step raises the event, so listeners hear it at a fixed point in the
// frame.
void World::SetFocused(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  (focused ? _focusGainedPending : _focusLostPending) = true;
}

void World::Step(float realDelta) {
  // Written as a negated comparison so that NaN, which fails every comparison, is turned into 0
  // along with negative values.
  if (!(realDelta >= 0) || !std::isfinite(realDelta)) realDelta = 0;
  _time.unscaledDeltaTime = realDelta;
  _time.unscaledTime += realDelta;
  _time.realtimeSinceStartup += realDelta;
  float scale = _time.timeScale > 0 && std::isfinite(_time.timeScale) ? _time.timeScale : 0.f;
  // Capped first, then scaled: a 0.5 s hitch with a 0.1 maximum and a time scale of 2 gives 0.2.
  // The unscaled times above take the full 0.5.
  float dt = std::min(realDelta, _time.maximumDeltaTime) * scale;
  ++_time.frameCount;
  // Saved because fixed steps overwrite _time.time with their own clock.
  double frameStart = _time.time;
  _frameArena.Reset();

  FrameProfile& p = _profile;
  const bool on = p.enabled;
  if (on) {
    p.behaviours = p.routines = p.settle = 0;
    p.systems.resize(_systems.size());
    for (size_t i = 0; i < _systems.size(); ++i) p.systems[i] = {_systems[i], 0.0};
  }
  // Each hook of each system, timed into that system's share.
  // (By index: a hook may add a system; one added mid-frame goes untimed.)
  auto hooks = [&](auto&& call) {
    for (size_t i = 0; i < _systems.size(); ++i) {
      if (on && i < p.systems.size())
        Timed(true, p.systems[i].second, [&] { call(*_systems[i]); });
      else
        call(*_systems[i]);
    }
  };

  if (_focusLostPending || _focusGainedPending) {
    // Losing and regaining focus between two steps raises false, then true. Gaining and losing it
    // again raises only false, because _focused is off by then. Flags are cleared before raising,
    // so a change made by a listener waits for the next Step.
    const bool lost = std::exchange(_focusLostPending, false);
    const bool gained = std::exchange(_focusGainedPending, false) && _focused;
    if (lost) focusChanged.Raise(false);
    if (gained) focusChanged.Raise(true);
  }
  hooks([&](System& s) { s.OnInputPoll(*this); });
  Timed(on, p.behaviours, [&] { FlushStarts(); });

  _accumulator += dt;
  const float fixedDt = _time.fixedDeltaTime;
  int steps = 0;
  // With a fixed step of 0.02 and a dt of 0.05, two steps run and 0.01 carries over. The tolerance
  // keeps rounding from delaying a step that is due, and the test for a positive step prevents an
  // endless loop.
  while (fixedDt > 0 && _accumulator + 1e-7 >= fixedDt) {
    if (steps == _maxFixedSteps) {
      _accumulator = 0;  // behind by more than the cap: drop the rest
      break;
    }
    _time.inFixedStep = true;
    // Inside a step, time and deltaTime show the fixed clock, so code called from here reads fixed
    // values.
    _time.fixedTime += fixedDt;
    _time.time = _time.fixedTime;
    _time.deltaTime = fixedDt;
    Timed(on, p.behaviours, [&] { RunPhase(kFixed); });
    Timed(on, p.routines, [&] { _routines.ResumeFixedStep(); });
    hooks([&](System& s) { s.OnFixedStep(*this, fixedDt); });
    hooks([&](System& s) { s.OnAfterFixedStep(*this); });
    // Behaviours made during this step get their Start before the next step runs.
    Timed(on, p.behaviours, [&] { FlushStarts(); });
    _accumulator -= fixedDt;
    ++steps;
  }
  _time.inFixedStep = false;
  // Back to the frame's clock: a frame starting at 10 with a dt of 0.05 reads 10.05, however many
  // fixed steps ran.
  _time.time = frameStart + dt;
  _time.deltaTime = dt;

  Timed(on, p.behaviours, [&] {
    // Catches behaviours enabled since the last flush, so Start comes before the first Update. One
    // enabled during Update waits for the next frame.
    FlushStarts();
    RunPhase(kUpdate);
  });
  Timed(on, p.routines, [&] { _routines.ResumeFrame(); });
  hooks([&](System& s) { s.OnAnimate(*this, dt); });
  // Runs after the animate hooks, so LateUpdate sees the poses they set, and before rendering, so
  // its changes are drawn this frame.
  Timed(on, p.behaviours, [&] { RunPhase(kLate); });
  if (!_headless) hooks([&](System& s) { s.OnRender(*this); });
  Timed(on, p.routines, [&] { _routines.ResumeEndOfFrame(); });
  hooks([&](System& s) { s.OnEndOfFrame(*this); });
  // Comes last: objects queued by Destroy keep their memory through the rest of the frame, and the
  // lists are compacted when no phase is walking them.
  Timed(on, p.settle, [&] { Settle(); });
}

}  // namespace wyrm
