/*
 * Keeps components and their counterparts in a physics scene in step, and turns scene contacts
 * into behaviour callbacks. A fixed step sends changed transforms and layers down, makes waiting
 * joints, steps the scene and writes moved bodies back; OnAfterFixedStep then delivers that step's
 * contacts. Registered colliders and bodies carry a scene id, their index in the registry vector
 * and the transform version last synced, and a differing version is what triggers a new pose.
 * Callbacks may remove objects, so contacts ended by a removal pass through DeliverExits, which
 * shares the delivery list and its index with the running loop.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/prefetch.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {

// The scene keeps this integer beside each collider or body, and later code casts it back to
// Collider* or Rigidbody*. Pass a pointer of exactly that type: a derived pointer could hold a
// different address once it has gone through void*.
uint64_t UserOf(const void* p) { return reinterpret_cast<uint64_t>(p); }

// Destroyed colliders stay in the library until the frame settles; queries
// treat them as gone at once.
bool NotDestroyed(uint64_t user, const void*) { return !reinterpret_cast<const Collider*>(user)->destroyed(); }

template <class F>
void ForLive(GameObject* o, F&& f) {
  // An object going inactive or away hears nothing more, even while its
  // own behaviours are still being switched off one by one.
  if (!o || o->destroyed() || !o->activeInHierarchy()) return;
  // Index loop: a callback may add behaviours to this object.
  for (size_t i = 0; i < o->behaviours().size(); ++i) {
    // Fetched anew on each pass, since a callback that adds behaviours may move the container's
    // storage.
    Behaviour* b = o->behaviours()[i].get();
    // Tested at each behaviour's own turn, so one that an earlier callback in this walk switched
    // off is passed over.
    if (b->isActiveAndEnabled() && !b->destroyed()) f(*b);
  }
}

}  // namespace

GameObject* RaycastHit::object() const {
  if (rigidbody) return &rigidbody->gameObject();
  return collider ? &collider->gameObject() : nullptr;
}

// Repeated calls return the same instance, so Rigidbody::OnEnable can call this every time. Find
// may return null instead, which lets OnDisable avoid creating the service just to leave it.
PhysicsWorld& PhysicsWorld::Install(World& world) {
  if (PhysicsWorld* p = world.FindService<PhysicsWorld>()) return *p;
  PhysicsWorld& p = world.AddService(std::make_unique<PhysicsWorld>(world));
  world.AddSystem(p);
  return p;
}

PhysicsWorld* PhysicsWorld::Find(World& world) { return world.FindService<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(World& world) : _world(world), _scene(PhysicsSettings{.scratch = &world.frameArena()}) {
  // Installed before any collider exists, so no query runs without it.
  _scene.SetQueryFilter(&NotDestroyed, nullptr);
  // A level's colliders and a step's contacts, so enabling one mid-level
  // (a drop) or a busy step grows nothing.
  _colliders.reserve(1024);
  _bodies.reserve(256);
  _deliveries.reserve(256);
  _joints.reserve(256);  // a fallen soldier's ragdoll joins mid-level
  _unconnected.reserve(256);
  _movedScratch.reserve(256);
  _hitScratch.reserve(64);
  _idScratch.reserve(256);
  _colliderScratch.reserve(64);
  for (auto& list : _exitLists) list.reserve(64);
  if (!world.assets().root().empty() && world.assets().Exists("layers.json")) {
    auto text = world.assets().ReadText("layers.json");
    // A failed read is turned into a failed parse result, so both errors reach the same log call
    // and both leave _layers as it was constructed.
    auto parsed = text ? LayerNames::Parse(text.value(), "layers.json") : Result<LayerNames>(MakeError(text.error()));
    if (parsed) _layers = parsed.value();
    else world.log().Error("physics: {}; using the built-in layer names", parsed.error());
  }
  // Runs after the layer names are settled, so the ignored pairs come from the file if it was read
  // and from the built-in names otherwise.
  for (auto [a, b] : _layers.ignoredCollisions()) _scene.SetLayerCollision(a, b, false);
}

// Components may outlive this service. With a cleared id, Rigidbody::scene() returns null and its
// setters no longer reach for the scene that is going away.
PhysicsWorld::~PhysicsWorld() {
  for (Joint* j : _joints) j->_id = {};
  for (Collider* c : _colliders) c->_id = {};
  for (Rigidbody* b : _bodies) b->_id = {};
}

// ------------------------------------------------------------ registration

bool PhysicsWorld::Usable(const Collider* c) { return c && c->_id && !c->destroyed(); }

// Starts at the collider's own object and climbs, so the nearest usable body wins. A disabled or
// inactive one is passed over rather than ending the search: a hand under an arm with a disabled
// body can still belong to the torso's body.
Rigidbody* PhysicsWorld::BodyFor(Collider& c) const {
  for (Transform* t = &c.transform(); t; t = t->parent()) {
    Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>();
    if (rb && rb->enabled() && !rb->destroyed() && t->gameObject().activeInHierarchy()) return rb;
  }
  return nullptr;
}

// Undoes the body's rotation on the world offset and rotation. With the body at (10,0,0) turned 90
// degrees about y and the collider at (10,0,-1), the offset (0,0,-1) becomes (1,0,0). Scale is not
// divided out, so the offset stays in world units.
void PhysicsWorld::PoseInBody(const Collider& c, const Rigidbody& b, Vec3& pos, Quat& rot) const {
  Quat inv = glm::inverse(b.transform().rotation());
  pos = inv * (c.transform().position() - b.transform().position());
  rot = inv * c.transform().rotation();
}

// Both Add overloads come here, because a collider can be enabled before its body is. On failure
// _id stays null, and callers must test it before using the body.
void PhysicsWorld::EnsureBody(Rigidbody& b) {
  if (b._id) return;
  BodyDesc d;
  d.position = b.transform().position();
  d.rotation = b.transform().rotation();
  d.mass = b.mass;
  d.drag = b.drag;
  d.angularDrag = b.angularDrag;
  d.useGravity = b.useGravity;
  d.isKinematic = b.isKinematic;
  d.user = UserOf(&b);
  auto r = _scene.CreateBody(d);
  if (!r) {
    _world.log().Error("physics: Rigidbody on '{}': {}", b.gameObject().path(), r.error());
    return;
  }
  b._id = r.value();
  // Marks the pose just sent as current, so SyncPose has nothing to do until the transform changes
  // again.
  b._version = b.transform().version();
  b._slot = _bodies.size();
  _bodies.push_back(&b);
}

void PhysicsWorld::Add(Rigidbody& b) {
  EnsureBody(b);
  if (!b._id) return;
  // Colliders enabled before this body take it up now.
  _colliderScratch.clear();
  b.gameObject().GetComponentsInChildren<Collider>(_colliderScratch);
  // Takes only registered colliders that are not already on this body and whose nearest usable
  // body is this one. A child collider with a closer body of its own stays where it is.
  for (Collider* c : _colliderScratch)
    if (c->_id && c->_body.get() != &b && BodyFor(*c) == &b) Attach(*c, &b);
}

void PhysicsWorld::Remove(Rigidbody& b) {
  if (!b._id) return;
  // Only its own colliders: a group put away at once removes hundreds of
  // bodies, and each pass over every collider made that frame stall.
  _scene.AttachedColliders(b._id, _idScratch);
  // The list has to be taken while the body exists, since DestroyBody cuts the links it is read
  // from.
  for (ColliderId id : _idScratch)
    if (Collider* c = Resolve(id); c && c->_body.get() == &b) c->_body = nullptr;
  _scene.DestroyBody(b._id);  // its colliders stay, standalone, where it left them
  b._id = {};
  // Fills the gap with the last entry instead of shifting the rest: removing slot 2 of 5 moves
  // slot 4 into 2 and leaves four. The moved body's _slot must follow, or its own removal would
  // hit the wrong entry. If b is itself last, it is assigned to itself and popped.
  Rigidbody* last = _bodies.back();
  _bodies[b._slot] = last;
  last->_slot = b._slot;
  _bodies.pop_back();
  // Comes last because callbacks may run here and must find the registry consistent. No collider
  // is departing, so both sides of each exit are looked up by id.
  DeliverExits(nullptr, {});
}

void PhysicsWorld::SyncPose(Rigidbody& b) {
  const uint32_t v = b.transform().version();
  // WriteMovedBodies stores the version after its own writes, so a pose that came from the physics
  // does not return here as a teleport.
  if (v == b._version) return;
  // Kinematic bodies follow their transform; a moved dynamic one is teleported.
  _scene.SetBodyPose(b._id, b.transform().position(), b.transform().rotation());
  b._version = v;
}

void PhysicsWorld::Add(Collider& c) {
  if (c._id) return;
  ColliderDesc d;
  c.BuildShape(d.shape);
  d.shape.center = c.center;
  d.scale = c.transform().lossyScale();
  d.isTrigger = c.isTrigger;
  d.layer = c.gameObject().layer();
  d.user = UserOf(&c);
  Rigidbody* rb = BodyFor(c);
  if (rb) EnsureBody(*rb);
  // If the body could not be made, the collider goes in standalone rather than being lost.
  if (rb && !rb->_id) rb = nullptr;
  // The relative pose below is measured from the body's transform, so the scene's body must stand
  // at that same pose first.
  if (rb) SyncPose(*rb);
  if (rb) d.body = rb->_id;
  // A solid collider on a body is given in the body's space; triggers, even those with a body, and
  // standalone colliders are given in world space. Attach and OnFixedStep make the same split.
  if (rb && !c.isTrigger) {
    PoseInBody(c, *rb, d.position, d.rotation);
  } else {
    d.position = c.transform().position();
    d.rotation = c.transform().rotation();
  }
  auto r = _scene.CreateCollider(d);
  if (!r) {
    _world.log().Error("physics: {} on '{}': {}", c.Type().name, c.gameObject().path(), r.error());
    return;
  }
  c._id = r.value();
  c._body = rb;
  // Version, scale and layer are what OnFixedStep compares against to decide what needs sending
  // again.
  c._version = c.transform().version();
  c._scale = d.scale;
  c._layer = d.layer;
  c._slot = _colliders.size();
  _colliders.push_back(&c);
}

void PhysicsWorld::Remove(Collider& c) {
  if (!c._id) return;
  // Copied before the field is cleared: the pending exits name this id, which no longer resolves
  // once the collider is destroyed. DeliverExits gets the id and the collider together so it can
  // still match them.
  ColliderId id = c._id;
  _scene.DestroyCollider(id);
  c._id = {};
  Collider* last = _colliders.back();
  _colliders[c._slot] = last;
  last->_slot = c._slot;
  _colliders.pop_back();
  DeliverExits(&c, id);
}

// A null body makes the collider standalone at its world pose. _body changes only once the scene
// has accepted, so a refusal leaves the link as it was.
void PhysicsWorld::Attach(Collider& c, Rigidbody* body) {
  if (body) SyncPose(*body);
  Vec3 pos = c.transform().position();
  Quat rot = c.transform().rotation();
  if (body && !c.isTrigger) PoseInBody(c, *body, pos, rot);
  Status s = _scene.AttachCollider(c._id, body ? body->_id : BodyId{}, pos, rot);
  if (!s) {
    _world.log().Error("physics: {} on '{}': {}", c.Type().name, c.gameObject().path(), s.error());
    return;
  }
  c._body = body;
}

void PhysicsWorld::SetTrigger(Collider& c, bool trigger) {
  if (!c._id) return;
  Status s = _scene.SetColliderTrigger(c._id, trigger);
  if (!s) {
    _world.log().Error("physics: {} on '{}': {}", c.Type().name, c.gameObject().path(), s.error());
    // The scene refused, so the field goes back to what the scene actually holds.
    c.isTrigger = _scene.isTrigger(c._id);
  }
  if (!c.isTrigger || !c._body) {
    // Standalone pose is the transform's.
    if (!c._body || c.isTrigger) _scene.SetColliderPose(c._id, c.transform().position(), c.transform().rotation());
  }
  // Exits left pending by the change of kind are handed out now instead of waiting for the next
  // step.
  DeliverExits(&c, c._id);
}

void PhysicsWorld::OnEndOfFrame(World& world) {
  // A frame that made objects (a level set up, a ragdoll) took blocks: take
  // more now, so a level busier than the last and what comes and goes
  // mid-level (pairs, colliders enabled, shapes rebuilt) find them free.
  if (world.structuralChanges() == _structureSeen) return;
  _structureSeen = world.structuralChanges();
  _scene.TopUpBlockPool();
}

void PhysicsWorld::Refresh(Collider& c) {
  if (!c._id) return;
  ShapeDesc s;
  c.BuildShape(s);
  s.center = c.center;
  // Stored even if the shape is then refused, so OnFixedStep does not rebuild and log the same
  // failure again while the scale stays the same.
  c._scale = c.transform().lossyScale();
  Status st = _scene.SetColliderShape(c._id, s, c._scale);
  if (!st) _world.log().Error("physics: {} on '{}': {}", c.Type().name, c.gameObject().path(), st.error());
  // The field may differ from the scene's state, so a refresh also carries a trigger change
  // across.
  if (c.isTrigger != _scene.isTrigger(c._id)) SetTrigger(c, c.isTrigger);
}

// Liveness is tested first because the stored pointer means nothing for a dead id. The result may
// still be a collider marked destroyed, which is why Deliver also checks Usable.
Collider* PhysicsWorld::Resolve(ColliderId id) const {
  if (!_scene.alive(id)) return nullptr;
  return reinterpret_cast<Collider*>(_scene.colliderUser(id));
}

// ------------------------------------------------------------------- step

void PhysicsWorld::OnFixedStep(World&, float dt) {
  // A kinematic body with no collider meets nothing (a living soldier's
  // limbs) and is not stepped: it catches up when it gets one or lets go.
  for (size_t i = 0; i < _scene.steppedBodyCount(); ++i) {
    auto* b = reinterpret_cast<Rigidbody*>(_scene.steppedBodyUser(i));
    if (b && !b->destroyed()) SyncPose(*b);
  }
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < _colliders.size(); ++i) {
    // Two steps ahead: the collider, then (once it is here) its object.
    if (i + 2 * kAhead < _colliders.size()) Prefetch(_colliders[i + 2 * kAhead], sizeof(Collider));
    // At i = 10 this asks for the object of collider 14, whose own record was requested at i = 6.
    // Reading the object's address needs that record, hence the two distances.
    if (i + kAhead < _colliders.size()) Prefetch(&_colliders[i + kAhead]->gameObject(), sizeof(GameObject));
    Collider* c = _colliders[i];
    if (c->destroyed()) continue;
    int layer = c->gameObject().layer();
    // Stands before the version test, whose early continue would hide a layer change on a collider
    // that has not moved.
    if (layer != c->_layer) {
      _scene.SetColliderLayer(c->_id, layer);
      c->_layer = layer;
    }
    Transform& t = c->transform();
    uint32_t v = t.version();
    if (v == c->_version) continue;
    c->_version = v;
    Vec3 s = t.lossyScale();
    // A new scale changes the shape itself, so a pose update alone would not do.
    if (s != c->_scale) Refresh(*c);
    Rigidbody* rb = c->_body.get();
    if (rb && !c->isTrigger) {
      if (&rb->gameObject() == &c->gameObject()) continue;  // rides at the body's origin
      Vec3 pos;
      Quat rot;
      PoseInBody(*c, *rb, pos, rot);
      _scene.SetColliderPose(c->_id, pos, rot);
    } else {
      _scene.SetColliderPose(c->_id, t.position(), t.rotation());
    }
  }

  // Joint frames are measured from transforms, so this waits until poses are synced, and it
  // precedes the step so that new joints already hold during it.
  ConnectJoints();
  _scene.Step(dt);
  WriteMovedBodies();
  for (BodyId id : _scene.resetBodies())
    if (auto* b = reinterpret_cast<Rigidbody*>(_scene.bodyUser(id)))
      _world.log().Error("physics: Rigidbody on '{}' reached a non-finite pose; put back at rest where it last was",
                         b->gameObject().path());
}

void PhysicsWorld::WriteMovedBodies() {
  // Parents first: a body written after its child would move the child's
  // transform off the pose just written (a ragdoll's limbs are nested), and
  // slots reused by the id pool do not keep parents at lower indices.
  _movedScratch.clear();
  for (BodyId id : _scene.movedBodies()) {
    auto* b = reinterpret_cast<Rigidbody*>(_scene.bodyUser(id));
    if (!b || b->destroyed()) continue;
    int depth = 0;
    // Depth is the number of ancestors, 0 for a root; sorting on it puts a torso before its arm
    // and the arm before its hand.
    for (Transform* t = b->transform().parent(); t; t = t->parent()) ++depth;
    _movedScratch.emplace_back(depth, b);
  }
  // Slots are unique, so bodies at equal depth get a definite order, which std::sort alone would
  // not give.
  std::sort(_movedScratch.begin(), _movedScratch.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : x.second->_slot < y.second->_slot;
  });
  for (auto& [depth, b] : _movedScratch) {
    b->transform().SetPositionAndRotation(_scene.bodyPosition(b->_id), _scene.bodyRotation(b->_id));
    b->_version = b->transform().version();
  }
  // A child written before its parent's move is still right where the
  // physics put it: re-read the versions now that every write is done.
  for (auto& [depth, b] : _movedScratch) b->_version = b->transform().version();
}

// ------------------------------------------------------------------ joints

namespace {

// Gives the shortest rotation between two directions, which must be unit length. Adding 1 to the
// dot product halves the angle once normalized: from x to y gives (1, 0, 0, 1) before scaling, a
// 90 degree turn about z.
Quat FromTo(Vec3 from, Vec3 to) {
  const float d = glm::dot(from, to);
  // For nearly opposite directions both 1 + d and the cross product approach zero, leaving nothing
  // to normalize. A half turn about any perpendicular axis serves instead, and the helper axis is
  // switched when from lies close to x, where that cross product would vanish too.
  if (d < -0.99999f) {
    const Vec3 side = std::fabs(from.x) < 0.9f ? glm::cross(from, kRight) : glm::cross(from, kUp);
    return glm::angleAxis(kPi, glm::normalize(side));
  }
  const Vec3 c = glm::cross(from, to);
  return glm::normalize(Quat(1 + d, c.x, c.y, c.z));
}

}  // namespace

// Only queues the joint; the scene's joint is made by ConnectJoints in the next fixed step, when
// the bodies it needs may have been enabled as well.
void PhysicsWorld::Add(Joint& j) {
  j._refused = false;
  if (std::find(_joints.begin(), _joints.end(), &j) != _joints.end()) return;
  _joints.push_back(&j);
  _unconnected.push_back(&j);
}

void PhysicsWorld::Remove(Joint& j) {
  if (j._id) _scene.DestroyJoint(j._id);
  j._id = {};
  // Erasing keeps the remaining order, unlike the swap used for colliders and bodies, because
  // joints are created in list order.
  std::erase(_joints, &j);
  std::erase(_unconnected, &j);
}

void PhysicsWorld::ConnectJoints() {
  // A body that went took its joints with it: find every joint left without one.
  if (_scene.jointsDestroyed() != _jointsDestroyedSeen) {
    _jointsDestroyedSeen = _scene.jointsDestroyed();
    // Nothing waiting is lost by clearing: joints never made are not alive either, so the walk
    // finds them again. Refused ones come along too and drop out in the loop below.
    _unconnected.clear();
    for (Joint* j : _joints)
      if (!_scene.alive(j->_id)) _unconnected.push_back(j);
  }
  size_t kept = 0;
  // Compacts the list in place; kept never passes the read position. If the first and third of
  // three connect, the second moves to index 0 and the list shrinks to one.
  for (Joint* j : _unconnected) {
    if (!j->_refused && !_scene.alive(j->_id) && !j->destroyed()) Connect(*j);
    // Refused ones wait for their next enabling (Add).
    if (!j->_refused && !_scene.alive(j->_id)) _unconnected[kept++] = j;
  }
  _unconnected.resize(kept);
}

// Has two ways to fail. Bodies that are not ready cause a silent return and another try next step;
// a bad axis or a refusal by the scene is logged once and sets _refused, which ends the retries.
void PhysicsWorld::Connect(Joint& j) {
  j._id = {};
  Rigidbody* own = j.GetComponent<Rigidbody>();
  Rigidbody* other = j.connectedBody.get();
  if (!own || !own->_id || !own->isActiveAndEnabled()) return;
  if (j.connectedBody && (!other || !other->_id || !other->isActiveAndEnabled())) return;
  JointDesc d;
  j.FillDesc(d);
  Vec3 axis = j.transform().TransformDirection(j.axis);
  const float len = glm::length(axis);
  // Written as a negated comparison so that a NaN length is caught as well.
  if (!(len > 1e-6f) || !IsFinite(axis)) {
    _world.log().Error("physics: {} on '{}': axis must be a non-zero direction; no joint", j.Type().name, j.gameObject().path());
    j._refused = true;
    return;
  }
  // The library twists cones about the frame's x axis and turns hinges about its z.
  const Quat frame = FromTo(d.type == JointType::Cone ? kRight : kForward, axis / len);
  const Vec3 pivot = j.transform().TransformPoint(j.anchor);
  // Expresses one shared world pivot and frame in each body's space, so both sides coincide when
  // the joint is made. For an unrotated body at (0,2,0) and a pivot at (0,1,0), the local position
  // is (0,-1,0).
  auto inBody = [&](const Rigidbody& b, Vec3& pos, Quat& rot) {
    const Quat inv = glm::inverse(b.transform().rotation());
    pos = inv * (pivot - b.transform().position());
    rot = inv * frame;
  };
  d.a = own->_id;
  inBody(*own, d.positionA, d.rotationA);
  if (other) {
    d.b = other->_id;
    inBody(*other, d.positionB, d.rotationB);
  }
  d.collideConnected = j.enableCollision;
  auto r = _scene.CreateJoint(d);
  if (!r) {
    _world.log().Error("physics: {} on '{}': {}; no joint", j.Type().name, j.gameObject().path(), r.error());
    j._refused = true;
    return;
  }
  j._id = r.value();
}

void PhysicsWorld::OnAfterFixedStep(World&) {
  // Events are copied and resolved in full before any callback runs, since callbacks can remove
  // colliders and change what the scene holds.
  _deliveries.clear();
  for (const ContactEvent& e : _scene.events()) {
    Collider* a = Resolve(e.a);
    Collider* b = Resolve(e.b);
    if (!a || !b) continue;
    _deliveries.push_back(Delivery{e.kind, a, b, e.point, e.normal, e.relativeVelocity});
  }
  // While set, DeliverExits queues exits behind the current contact instead of calling behaviours
  // in the middle of it.
  _delivering = true;
  // The size is read on every pass, so exits appended by callbacks go out in this same loop. The
  // index is a member because DeliverExits needs to know which entries are still ahead.
  for (_deliverIndex = 0; _deliverIndex < _deliveries.size(); ++_deliverIndex) {
    Delivery d = _deliveries[_deliverIndex];  // copy: the list may grow
    if (!d.skip) Deliver(d);
  }
  _delivering = false;
  _deliveries.clear();
}

void PhysicsWorld::DeliverExits(Collider* departing, ColliderId id) {
  // Delivery below may remove more colliders: each depth has its own list.
  std::vector<ContactEvent> deeper;
  // Depths 0 to 3 use the reserved lists; anything deeper falls back to the local vector, which
  // allocates.
  std::vector<ContactEvent>& exits = _exitDepth < _exitLists.size() ? _exitLists[_exitDepth] : deeper;
  exits.clear();
  _scene.TakePendingEvents(exits);
  if (exits.empty()) return;
  ++_exitDepth;
  for (const ContactEvent& e : exits) {
    // A removed collider's id is dead by now, so its pointer stands in for the lookup.
    Collider* a = (departing && e.a == id) ? departing : Resolve(e.a);
    Collider* b = (departing && e.b == id) ? departing : Resolve(e.b);
    if (!a || !b) continue;
    Delivery d{e.kind, a, b, e.point, e.normal, e.relativeVelocity};
    if (_delivering) {
      // An enter not yet delivered this step cancels against the exit.
      bool cancelled = false;
      ContactKind enter = e.kind == ContactKind::TriggerExit ? ContactKind::TriggerEnter : ContactKind::CollisionEnter;
      // Looks only past the current entry, as earlier ones have been heard. If entry 2 is being
      // delivered and removes a collider whose enter waits at 4, entry 4 is skipped and no exit is
      // queued: receivers hear neither.
      for (size_t k = _deliverIndex + 1; k < _deliveries.size(); ++k) {
        Delivery& x = _deliveries[k];
        if (!x.skip && x.kind == enter && x.a == a && x.b == b) {
          x.skip = true;
          cancelled = true;
        }
      }
      if (!cancelled) _deliveries.push_back(d);
    } else {
      Deliver(d);
    }
  }
  --_exitDepth;
  exits.clear();
}

void PhysicsWorld::Deliver(const Delivery& d) {
  bool entering = d.kind == ContactKind::TriggerEnter || d.kind == ContactKind::TriggerStay ||
                  d.kind == ContactKind::CollisionEnter;
  // Enters and stays need both colliders still registered and not destroyed. Exits go through
  // regardless, so a listener that heard the enter can still hear the end when one side was
  // removed.
  if (entering && (!Usable(d.a) || !Usable(d.b))) return;
  switch (d.kind) {
    case ContactKind::TriggerEnter:
    case ContactKind::TriggerStay:
    case ContactKind::TriggerExit: {
      auto send = [&](Collider& self, Collider& other) {
        auto call = [&](Behaviour& b) {
          if (d.kind == ContactKind::TriggerEnter) b.OnTriggerEnter(other);
          else if (d.kind == ContactKind::TriggerStay) b.OnTriggerStay(other);
          else b.OnTriggerExit(other);
        };
        GameObject* own = &self.gameObject();
        ForLive(own, call);
        Rigidbody* rb = self._body.get();
        // A trigger event reaches the collider's own object first and then its body's; the
        // comparison keeps a body on the same object from hearing it twice.
        if (rb && &rb->gameObject() != own) ForLive(&rb->gameObject(), call);
      };
      send(*d.a, *d.b);
      send(*d.b, *d.a);
      break;
    }
    case ContactKind::CollisionEnter:
    case ContactKind::CollisionExit: {
      auto send = [&](Collider& self, Collider& other, Vec3 normal, Vec3 relVel) {
        Collision col;
        col.collider = &other;
        col.rigidbody = other._body.get();
        col.gameObject = &other.gameObject();
        col.point = d.point;
        col.normal = normal;
        col.relativeVelocity = relVel;
        Rigidbody* rb = self._body.get();
        // Unlike triggers, a collision is heard in one place per side: the body's object, or the
        // collider's own when it has no body.
        GameObject* target = rb ? &rb->gameObject() : &self.gameObject();
        ForLive(target, [&](Behaviour& b) {
          if (d.kind == ContactKind::CollisionEnter) b.OnCollisionEnter(col);
          else b.OnCollisionExit(col);
        });
      };
      send(*d.a, *d.b, d.normal, d.relVel);
      // The second receiver sees the contact from the other side, so a normal of (0,1,0) arrives
      // as (0,-1,0) and the velocity is negated too.
      send(*d.b, *d.a, -d.normal, -d.relVel);
      break;
    }
  }
}

// ----------------------------------------------------------------- queries

namespace {
bool BadRay(Vec3 origin, Vec3 dir) { return !IsFinite(origin) || !IsFinite(dir) || !(glm::dot(dir, dir) > 0); }
}  // namespace

// The collider comes out null if its id no longer resolves, so callers test it before reporting a
// hit. A standalone collider gives a null rigidbody.
void PhysicsWorld::FillHit(const RayHit& h, RaycastHit& out) const {
  out.point = h.point;
  out.normal = h.normal;
  out.distance = h.distance;
  out.collider = Resolve(h.collider);
  out.rigidbody = h.body ? reinterpret_cast<Rigidbody*>(_scene.bodyUser(h.body)) : nullptr;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, uint32_t mask,
                           QueryTriggers triggers) {
  // This only warns, once; the query still goes on to the scene.
  if (BadRay(origin, direction))
    _world.log().Once(LogLevel::Warning, "physics.bad-ray",
                      "physics: a ray with a non-finite origin or a zero or non-finite direction hits nothing");
  auto h = _scene.Raycast(origin, direction, maxDistance, mask, triggers);
  // With no hit the caller's struct is left untouched.
  if (!h) return false;
  FillHit(*h, hit);
  return hit.collider != nullptr;
}

void PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& out, float maxDistance,
                              uint32_t mask, QueryTriggers triggers) {
  out.clear();
  _scene.RaycastAll(origin, direction, maxDistance, _hitScratch, mask, triggers);
  for (const RayHit& h : _hitScratch) {
    RaycastHit r;
    FillHit(h, r);
    if (r.collider) out.push_back(r);
  }
}

void PhysicsWorld::OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t mask,
                                 QueryTriggers triggers) {
  out.clear();
  // The shared scratch list is used up before returning and no callback runs in between, so its
  // other users cannot overwrite it midway.
  _scene.OverlapSphere(center, radius, _idScratch, mask, triggers);
  for (ColliderId id : _idScratch)
    if (Collider* c = Resolve(id)) out.push_back(c);
}

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                              uint32_t mask, QueryTriggers triggers) {
  auto h = _scene.SphereCast(origin, radius, direction, maxDistance, mask, triggers);
  if (!h) return false;
  FillHit(*h, hit);
  return hit.collider != nullptr;
}

GameObject* PhysicsWorld::ParticleSegment(Vec3 from, Vec3 to, uint32_t mask, Vec3& point, Vec3& normal) {
  Vec3 d = to - from;
  float len = glm::length(d);
  // A particle that did not move has no direction to cast along; the negated test also catches
  // NaN. point and normal are not written on this path.
  if (!(len > 0) || !std::isfinite(len)) return nullptr;
  auto h = _scene.Raycast(from, d, len, mask, QueryTriggers::Ignore);
  if (!h) return nullptr;
  RaycastHit r;
  FillHit(*h, r);
  point = r.point;
  normal = r.normal;
  return r.object();
}

void PhysicsWorld::ParticleTouches(Vec3 from, Vec3 to, float radius, std::vector<Collider*>& out, uint32_t mask) {
  out.clear();
  _scene.SweepTouches(from, to, radius, _idScratch, mask, QueryTriggers::Ignore);
  for (ColliderId id : _idScratch)
    if (Collider* c = Resolve(id)) out.push_back(c);
}

void RegisterPhysicsTypes(TypeRegistry& registry) {
  registry.Add<Collider>();
  registry.Add<BoxCollider>();
  registry.Add<SphereCollider>();
  registry.Add<CapsuleCollider>();
  registry.Add<MeshCollider>();
  registry.Add<Rigidbody>();
  registry.Add<Joint>();
  registry.Add<ConeJoint>();
  registry.Add<HingeJoint>();
}

}  // namespace wyrm
