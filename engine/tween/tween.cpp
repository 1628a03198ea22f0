/*
 * Advances tweens held in parallel arrays that share one index. Make appends a tween to them, the
 * builder sets its options through Find, and Update steps it: Capture records the start once the
 * delay is over, then eased values are applied. While the update loop runs, new tweens go to the
 * pending arrays and ended ones are only flagged, so indices and references stay valid; the sweep
 * and MergePending tidy up afterwards. Handles reach a tween through _slotToDense, so whatever
 * moves a tween must also update its slot there.
 */
#include "engine/tween/tween.h"

namespace wyrm {

namespace {
Vec4 FromQuat(Quat q) { return Vec4(q.x, q.y, q.z, q.w); }
// The constructor takes w first while FromQuat packs it last, so this order undoes that packing.
Quat ToQuat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }
// Relies on the order of Kind: Position is 0, Scale is 6 and Field is 7. A new transform kind must
// go before Field, and the limit must rise with it.
bool NeedsObject(uint8_t kind) { return kind <= 6; }  // the transform kinds
}  // namespace

Tweens& Tweens::Of(World& world) {
  if (Tweens* t = world.FindService<Tweens>()) return *t;
  return world.AddService(std::make_unique<Tweens>(world));
}

Tweens::Tweens(World& world) : _world(world) {
  // A level's tweens fit, so starting one mid-level grows nothing.
  constexpr size_t kRoom = 256;
  _ids.Reserve(kRoom);
  _slotToDense.reserve(kRoom);
  _dense.reserve(kRoom);
  _elapsed.reserve(kRoom);
  _ends.reserve(kRoom);
  _cold.reserve(kRoom);
  _pendingHot.reserve(kRoom / 4);
  _pendingElapsed.reserve(kRoom / 4);
  _pendingEnds.reserve(kRoom / 4);
  _pendingCold.reserve(kRoom / 4);
  world.AddSystem(*this);
}
// Uses _world, so the world must still exist when its tweens are destroyed.
Tweens::~Tweens() { _world.RemoveSystem(*this); }

void Tweens::OnAnimate(World&, float dt) { Update(dt); }

// Appends to all four arrays of one set, running or pending, so that one index finds every part of
// the tween.
TweenHandle Tweens::Make(Kind kind, GameObject* target, Vec4 to, float duration) {
  TweenHandle id = _ids.Allocate();
  uint32_t slot = id.index;
  // The table is indexed by id, so it has to cover the new slot before that is written below.
  // Following the pool's capacity makes it grow only when the pool does.
  if (_slotToDense.size() < _ids.capacity()) _slotToDense.resize(_ids.capacity());
  Hot h{};
  // A zero, negative, NaN or infinite duration stores 0, which sets kInstant below and makes Step
  // jump straight to the end. A duration of 2 s stores 0.5.
  h.invDuration = duration > 0 && std::isfinite(duration) ? 1.f / duration : 0.f;
  h.ease = Ease::OutQuad;
  h.kind = kind;
  const ObjectHandle owner = target ? target->handle() : ObjectHandle{};
  h.flags = static_cast<uint8_t>((owner ? kOwned : 0) | (h.invDuration > 0 ? 0 : kInstant));
  h.fieldTo = to.x;
  const bool pending = _updating;
  auto& hots = pending ? _pendingHot : _dense;
  // The size before the push is the new tween's index. The top bit tells the two sets apart: the
  // third pending tween is stored as 0x80000002.
  _slotToDense[slot] = (pending ? kPending : 0u) | static_cast<uint32_t>(hots.size());
  hots.push_back(h);
  (pending ? _pendingElapsed : _elapsed).push_back(0.f);
  (pending ? _pendingEnds : _ends).push_back(Ends{Vec4(0), to, owner});
  (pending ? _pendingCold : _cold).emplace_back().slot = slot;
  return id;
}

// Gives null pointers for a dead handle, which callers detect by testing hot. The pointers last
// only until the arrays grow or an element is removed, so don't keep them across a Make or a game
// callback. A tween that is flagged killed but not yet swept is still found.
Tweens::Parts Tweens::Find(TweenHandle h) {
  if (!_ids.alive(h)) return {};
  uint32_t d = _slotToDense[h.index];
  if (d & kPending) {
    d &= ~kPending;
    return {&_pendingHot[d], &_pendingEnds[d], &_pendingCold[d], &_pendingElapsed[d]};
  }
  return {&_dense[d], &_ends[d], &_cold[d], &_elapsed[d]};
}

// During an update a killed tween keeps its id until the sweep, so a live id alone is not enough
// and the flag decides.
bool Tweens::IsActive(TweenHandle h) const {
  if (!_ids.alive(h)) return false;
  uint32_t d = _slotToDense[h.index];
  const Hot& hot = d & kPending ? _pendingHot[d & ~kPending] : _dense[d];
  return !(hot.flags & kKilled);
}

TweenBuilder& TweenBuilder::SetEase(Ease e) {
  if (auto p = _t->Find(_h); p.hot) p.hot->ease = e;
  return *this;
}
TweenBuilder& TweenBuilder::SetDelay(float s) {
  // Negative, NaN and infinite delays become 0. An infinite one would keep the tween waiting
  // forever, since elapsed never reaches it.
  if (auto p = _t->Find(_h); p.hot) p.hot->delay = s > 0 && std::isfinite(s) ? s : 0.f;
  return *this;
}
TweenBuilder& TweenBuilder::OnUpdate(InlineFunction<void()> fn) {
  if (auto p = _t->Find(_h); p.hot) {
    // The flag must match whether a callback is set: the update loop tests it without reading
    // Cold, and Step calls onUpdate on the flag alone.
    p.hot->flags = static_cast<uint8_t>(fn ? p.hot->flags | Tweens::kHasUpdate : p.hot->flags & ~Tweens::kHasUpdate);
    p.cold->onUpdate = std::move(fn);
  }
  return *this;
}
TweenBuilder& TweenBuilder::OnComplete(InlineFunction<void()> fn) {
  if (auto p = _t->Find(_h); p.hot) {
    p.hot->flags = static_cast<uint8_t>(fn ? p.hot->flags | Tweens::kHasComplete : p.hot->flags & ~Tweens::kHasComplete);
    p.cold->onComplete = std::move(fn);
  }
  return *this;
}

TweenBuilder Tweens::Move(Transform& t, Vec3 to, float d) { return {*this, Make(Kind::Position, &t.gameObject(), Vec4(to, 0), d)}; }
TweenBuilder Tweens::MoveLocal(Transform& t, Vec3 to, float d) {
  return {*this, Make(Kind::LocalPosition, &t.gameObject(), Vec4(to, 0), d)};
}
TweenBuilder Tweens::MoveAxis(Transform& t, int axis, float to, float d) {
  TweenHandle h = Make(Kind::Axis, &t.gameObject(), Vec4(to, 0, 0, 0), d);
  // Clamped because Capture and Apply index a Vec3 with it: -1 becomes 0 and 5 becomes 2.
  Find(h).hot->axis = static_cast<uint8_t>(axis < 0 ? 0 : (axis > 2 ? 2 : axis));
  return {*this, h};
}
TweenBuilder Tweens::Rotate(Transform& t, Quat to, float d) {
  return {*this, Make(Kind::Rotation, &t.gameObject(), FromQuat(to), d)};
}
TweenBuilder Tweens::LocalRotate(Transform& t, Quat to, float d) {
  return {*this, Make(Kind::LocalRotation, &t.gameObject(), FromQuat(to), d)};
}
TweenBuilder Tweens::LookAt(Transform& t, Vec3 target, float d, Vec3 up) {
  TweenHandle h = Make(Kind::LookAt, &t.gameObject(), Vec4(target, 0), d);
  // Read once, by Capture, when it turns the target point into a rotation.
  Find(h).cold->up = up;
  return {*this, h};
}
TweenBuilder Tweens::Scale(Transform& t, Vec3 to, float d) { return {*this, Make(Kind::Scale, &t.gameObject(), Vec4(to, 0), d)}; }
TweenBuilder Tweens::Field(GameObject* owner, float* field, float to, float d) {
  TweenHandle h = Make(Kind::Field, owner, Vec4(to, 0, 0, 0), d);
  Find(h).hot->field = field;
  return {*this, h};
}
TweenBuilder Tweens::Float(GameObject* owner, InlineFunction<float()> get, InlineFunction<void(float)> set, float to,
                           float d) {
  TweenHandle h = Make(Kind::Float, owner, Vec4(to, 0, 0, 0), d);
  Cold& c = *Find(h).cold;
  c.getFloat = std::move(get);
  c.setFloat = std::move(set);
  return {*this, h};
}
TweenBuilder Tweens::Value(GameObject* owner, float from, float to, float d, InlineFunction<void(float)> set) {
  TweenHandle h = Make(Kind::Value, owner, Vec4(to, 0, 0, 0), d);
  Parts p = Find(h);
  // The start is given here rather than read from a target, which is why Capture leaves this kind
  // alone.
  p.ends->from = Vec4(from, 0, 0, 0);
  p.cold->setFloat = std::move(set);
  return {*this, h};
}
TweenBuilder Tweens::ColorTo(GameObject* owner, InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color to,
                             float d) {
  TweenHandle h = Make(Kind::Color, owner, to, d);
  Cold& c = *Find(h).cold;
  c.getColor = std::move(get);
  c.setColor = std::move(set);
  return {*this, h};
}

// Runs once per tween, at the first step past its delay or when Kill completes an unstarted one,
// so the start is the value held then and not the one at creation. Transform kinds need a non-null
// o; both callers check that first.
void Tweens::Capture(Hot& h, Ends& e, Cold& c, GameObject* o) {
  h.flags |= kStarted;
  switch (h.kind) {
    case Kind::Position: e.from = Vec4(o->transform().position(), 0); break;
    case Kind::LocalPosition: e.from = Vec4(o->transform().localPosition(), 0); break;
    case Kind::Axis: e.from.x = o->transform().position()[h.axis]; break;
    case Kind::Rotation: e.from = FromQuat(o->transform().rotation()); break;
    case Kind::LocalRotation: e.from = FromQuat(o->transform().localRotation()); break;
    case Kind::LookAt: {
      e.from = FromQuat(o->transform().rotation());
      // Until now e.to held a point; here it becomes a rotation, fixed for the rest of the tween
      // even if the object moves. Within 1e-6 of the point there is no direction to face, so the
      // current rotation is kept.
      Vec3 d = Vec3(e.to) - o->transform().position();
      e.to = glm::length(d) > 1e-6f ? FromQuat(LookRotation(d, c.up)) : e.from;
      break;
    }
    case Kind::Scale: e.from = Vec4(o->transform().localScale(), 0); break;
    case Kind::Field: h.fieldFrom = h.field ? *h.field : 0.f; break;
    case Kind::Float: e.from.x = c.getFloat ? c.getFloat() : 0.f; break;
    case Kind::Value: break;
    case Kind::Color: e.from = c.getColor ? c.getColor() : Color(0); break;
  }
}

// The transform kinds run no game code, so the update's inline path may use them.
inline void Tweens::ApplyToTransform(const Hot& h, const Ends& e, Transform& t, float k) {
  switch (h.kind) {
    case Kind::Position: t.SetPosition(Vec3(e.from + (e.to - e.from) * k)); break;
    case Kind::LocalPosition: t.SetLocalPosition(Vec3(e.from + (e.to - e.from) * k)); break;
    case Kind::Axis: {
      // Reads the position afresh each time, so the other two coordinates keep whatever else moves
      // them, such as a second axis tween.
      Vec3 p = t.position();
      p[h.axis] = e.from.x + (e.to.x - e.from.x) * k;
      t.SetPosition(p);
      break;
    }
    case Kind::Rotation:
    case Kind::LookAt: t.SetRotation(glm::slerp(ToQuat(e.from), ToQuat(e.to), k)); break;
    case Kind::LocalRotation: t.SetLocalRotation(glm::slerp(ToQuat(e.from), ToQuat(e.to), k)); break;
    case Kind::Scale: t.SetLocalScale(Vec3(e.from + (e.to - e.from) * k)); break;
    default: break;
  }
}

// Only the default branch dereferences o, so the field, float, value and colour kinds may pass
// null.
void Tweens::Apply(const Hot& h, const Ends& e, Cold& c, GameObject* o, float k) {
  switch (h.kind) {
    case Kind::Field:
      if (h.field) *h.field = h.fieldFrom + (h.fieldTo - h.fieldFrom) * k;
      break;
    case Kind::Float:
    case Kind::Value:
      if (c.setFloat) c.setFloat(e.from.x + (e.to.x - e.from.x) * k);
      break;
    case Kind::Color:
      if (c.setColor) c.setColor(e.from + (e.to - e.from) * k);
      break;
    default: ApplyToTransform(h, e, o->transform(), k); break;
  }
}

// The full path for one tween, taken for whatever the inline paths in Update leave over: first
// steps, delays, callbacks, owned fields, endings and lost targets. It expects a tween not yet
// killed and _updating set, so that callbacks cannot move the arrays.
inline void Tweens::Step(size_t i, float dt) {
  Hot& h = _dense[i];
  GameObject* o = nullptr;
  if (const ObjectHandle target = _ends[i].target) {
    // Resolved on every step, since the object may have been destroyed since the last one.
    o = _world.ResolveObject(target);
    if (!o) {
      h.flags |= kKilled;  // target gone: end without a word
      _killedInUpdate = true;
      return;
    }
  } else if (NeedsObject(static_cast<uint8_t>(h.kind))) {
    // A transform kind made without an object has nothing to move, so it ends without its
    // callbacks.
    h.flags |= kKilled;
    _killedInUpdate = true;
    return;
  }
  const float elapsed = _elapsed[i] += dt;
  if (elapsed < h.delay) return;
  if (!(h.flags & kStarted)) Capture(h, _ends[i], _cold[i], o);
  // Elapsed time includes the delay: with a delay of 0.5 s and a duration of 2 s, an elapsed 1.5
  // gives (1.5 - 0.5) * 0.5 = 0.5.
  float t = h.invDuration > 0 ? (elapsed - h.delay) * h.invDuration : 1.f;
  bool done = t >= 1.f - 1e-5f;  // float steps of 1/60 s fall just short of whole seconds
  // The callbacks below may start tweens (they wait in the pending arrays,
  // so _dense does not move) or kill this one (a flag): indices stay valid.
  Apply(h, _ends[i], _cold[i], o, Evaluate(h.ease, done ? 1.f : t));
  if (_dense[i].flags & kHasUpdate) _cold[i].onUpdate();
  // The flag is read again because a setter or update callback may have killed the tween
  // meanwhile, and completion must not follow that.
  if (done && !(_dense[i].flags & kKilled)) Complete(i);
}

void Tweens::Complete(size_t i) {
  // Flagged before the callback runs, so inside it IsActive is already false and a Kill of the
  // same handle returns at once.
  _dense[i].flags |= kKilled;
  _killedInUpdate = true;
  if (_dense[i].flags & kHasComplete) {
    auto fn = std::move(_cold[i].onComplete);
    fn();
  }
}

void Tweens::Update(float dt) {
  if (_updating) return;  // a callback stepping the tweens again would reorder them under the running loop
  _updating = true;
  // Stays false in a frame where nothing ends, which spares the sweep over all flags below.
  _killedInUpdate = false;
  // Callbacks start tweens into the pending arrays, so these stay put.
  const size_t n = _dense.size();
  const Hot* hots = _dense.data();
  float* elapsed = _elapsed.data();
  for (size_t i = 0; i < n; ++i) {
    // The common cases inline: a run of running field tweens with no owner,
    // or a transform tween whose object lives, with no update callback and
    // short of its end. The arithmetic is Step's, so either way gives the same.
    for (; i < n; ++i) {
      const Hot& h = hots[i];
      // One masked compare asks for started, not killed, no update callback, no owner and not
      // instant. kHasComplete is left out of the mask, as completion is Step's work: flags of 9
      // pass, 17 (owned) do not.
      if (h.kind != Kind::Field || (h.flags & (kStarted | kKilled | kHasUpdate | kOwned | kInstant)) != kStarted ||
          !h.field)
        break;
      const float e = elapsed[i] + dt;
      const float t = (e - h.delay) * h.invDuration;
      // Leaves before elapsed is stored, because Step adds dt itself; storing it first would count
      // the frame twice.
      if (!(t < 1.f - 1e-5f)) break;
      elapsed[i] = e;
      *h.field = h.fieldFrom + (h.fieldTo - h.fieldFrom) * Evaluate(h.ease, t);
    }
    if (i == n) break;
    const Hot& h = hots[i];
    // kOwned is not tested here: these kinds need an object anyway, and one that fails to resolve
    // falls through to Step, which ends the tween.
    if ((h.flags & (kStarted | kKilled | kHasUpdate | kInstant)) == kStarted && NeedsObject(static_cast<uint8_t>(h.kind))) {
      const float e = elapsed[i] + dt;
      const float t = (e - h.delay) * h.invDuration;
      if (t < 1.f - 1e-5f) {
        if (GameObject* o = _world.ResolveObject(_ends[i].target)) {
          elapsed[i] = e;
          ApplyToTransform(h, _ends[i], o->transform(), Evaluate(h.ease, t));
          continue;
        }
      }
    }
    if (!(h.flags & kKilled)) Step(i, dt);
  }
  _updating = false;
  if (_killedInUpdate) {
    // Walks backwards because RemoveAt fills the hole with the last tween, which this order has
    // already checked. Of five tweens with 1 and 4 killed, 4 is dropped, then 3 moves into 1.
    for (size_t i = _dense.size(); i-- > 0;)
      if (_dense[i].flags & kKilled) RemoveAt(i);
    _killedInUpdate = false;
  }
  // Merged after the loop, so a tween started by a callback takes its first step in the next
  // update.
  if (!_pendingHot.empty()) MergePending();
}

void Tweens::MergePending() {
  for (size_t i = 0; i < _pendingHot.size(); ++i) {
    const uint32_t slot = _pendingCold[i].slot;
    if (_pendingHot[i].flags & kKilled) {
      // Killed while still waiting: it never entered the running arrays, so only its id has to be
      // returned.
      _ids.Free(_ids.IdAt(slot));
      continue;
    }
    // Written before the push, while the size is still the new index; without the kPending bit,
    // Find now looks in the running arrays.
    _slotToDense[slot] = static_cast<uint32_t>(_dense.size());
    _dense.push_back(_pendingHot[i]);
    _elapsed.push_back(_pendingElapsed[i]);
    _ends.push_back(_pendingEnds[i]);
    _cold.push_back(std::move(_pendingCold[i]));
  }
  // Clearing keeps the capacity, so later pending tweens reuse the same memory.
  _pendingHot.clear();
  _pendingElapsed.clear();
  _pendingEnds.clear();
  _pendingCold.clear();
}

// Constant time, by moving the last tween into the gap, so the order of tweens is not kept. Must
// not run inside the update loop, whose indices it would upset.
void Tweens::RemoveAt(size_t dense) {
  // Must come before the move below, which overwrites this slot number. Freeing the id is what
  // makes old handles stale.
  _ids.Free(_ids.IdAt(_cold[dense].slot));
  size_t last = _dense.size() - 1;
  if (dense != last) {
    _dense[dense] = _dense[last];
    _elapsed[dense] = _elapsed[last];
    _ends[dense] = _ends[last];
    _cold[dense] = std::move(_cold[last]);
    _slotToDense[_cold[dense].slot] = static_cast<uint32_t>(dense);
  }
  _dense.pop_back();
  _elapsed.pop_back();
  _ends.pop_back();
  _cold.pop_back();
}

void Tweens::Kill(TweenHandle th, bool complete) {
  Parts p = Find(th);
  if (!p.hot || (p.hot->flags & kKilled)) return;
  // Set before any game code runs, so a callback that kills the same handle again returns above
  // instead of recursing.
  p.hot->flags |= kKilled;
  _killedInUpdate = true;
  if (complete) {
    GameObject* o = p.ends->target ? _world.ResolveObject(p.ends->target) : nullptr;
    if (!NeedsObject(static_cast<uint8_t>(p.hot->kind)) || o) {
      // Its own copy: the getter, setter and completion may start tweens,
      // which can move the arrays this tween's callbacks live in.
      Hot hot = *p.hot;
      Ends ends = *p.ends;
      Cold cold = std::move(*p.cold);
      // A tween still in its delay needs this even to jump to the end: a LookAt holds a point, not
      // a rotation, until it is captured.
      if (!(hot.flags & kStarted)) Capture(hot, ends, cold, o);
      Apply(hot, ends, cold, o, 1.f);
      if (hot.flags & kHasComplete) cold.onComplete();
    }
  }
  if (!_updating) {
    // Looked up again because the callbacks above may have moved the arrays or already removed
    // this tween, leaving p stale. Inside an update the removal is left to the sweep.
    Parts again = Find(th);
    if (again.hot && !(_slotToDense[th.index] & kPending)) RemoveAt(static_cast<size_t>(again.hot - _dense.data()));
  }
}

void Tweens::KillAll() {
  for (auto& h : _pendingHot) h.flags |= kKilled;
  if (_updating) {
    for (auto& h : _dense) h.flags |= kKilled;
    _killedInUpdate = true;
    return;
  }
  while (!_dense.empty()) RemoveAt(_dense.size() - 1);
  // Every pending tween was flagged above, so this only frees their ids and empties the arrays.
  MergePending();
}

void Tweens::KillTarget(GameObject& target) {
  ObjectHandle t = target.handle();
  for (size_t i = 0; i < _pendingHot.size(); ++i)
    if (_pendingEnds[i].target == t) _pendingHot[i].flags |= kKilled;
  // Backwards for the same reason as the sweep in Update: the tween moved into the gap has already
  // been compared.
  for (size_t i = _dense.size(); i-- > 0;) {
    if (!(_ends[i].target == t)) continue;
    _dense[i].flags |= kKilled;
    _killedInUpdate = true;
    if (!_updating) RemoveAt(i);
  }
}

}  // namespace wyrm
