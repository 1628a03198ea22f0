#include "engine/tween/tween.h"

namespace wyrm {

namespace {
Vec4 FromQuat(Quat q) { return Vec4(q.x, q.y, q.z, q.w); }
Quat ToQuat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }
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
  _cold.reserve(kRoom);
  _pendingHot.reserve(kRoom / 4);
  _pendingCold.reserve(kRoom / 4);
  world.AddSystem(*this);
}
Tweens::~Tweens() { _world.RemoveSystem(*this); }

void Tweens::OnAnimate(World&, float dt) { Update(dt); }

TweenHandle Tweens::Make(Kind kind, GameObject* target, Vec4 to, float duration) {
  TweenHandle id = _ids.Allocate();
  uint32_t slot = id.index;
  if (_slotToDense.size() < _ids.capacity()) _slotToDense.resize(_ids.capacity());
  Hot h{};
  h.duration = duration > 0 && std::isfinite(duration) ? duration : 0.f;
  h.invDuration = h.duration > 0 ? 1.f / h.duration : 0.f;
  h.ease = Ease::OutQuad;
  h.kind = kind;
  h.target = target ? target->handle() : ObjectHandle{};
  h.slot = slot;
  h.toField = to.x;
  if (_updating) {
    _slotToDense[slot] = kPending | static_cast<uint32_t>(_pendingHot.size());
    _pendingHot.push_back(h);
    _pendingCold.emplace_back().to = to;
  } else {
    _slotToDense[slot] = static_cast<uint32_t>(_dense.size());
    _dense.push_back(h);
    _cold.emplace_back().to = to;
  }
  return id;
}

Tweens::Hot* Tweens::Find(TweenHandle h) {
  if (!_ids.alive(h)) return nullptr;
  uint32_t d = _slotToDense[h.index];
  return d & kPending ? &_pendingHot[d & ~kPending] : &_dense[d];
}

Tweens::Cold* Tweens::FindCold(TweenHandle h) {
  if (!_ids.alive(h)) return nullptr;
  uint32_t d = _slotToDense[h.index];
  return d & kPending ? &_pendingCold[d & ~kPending] : &_cold[d];
}

bool Tweens::IsActive(TweenHandle h) const {
  if (!_ids.alive(h)) return false;
  uint32_t d = _slotToDense[h.index];
  const Hot& hot = d & kPending ? _pendingHot[d & ~kPending] : _dense[d];
  return !(hot.flags & kKilled);
}

TweenBuilder& TweenBuilder::SetEase(Ease e) {
  if (auto* h = _t->Find(_h)) h->ease = e;
  return *this;
}
TweenBuilder& TweenBuilder::SetDelay(float s) {
  if (auto* h = _t->Find(_h)) h->delay = s > 0 && std::isfinite(s) ? s : 0.f;
  return *this;
}
TweenBuilder& TweenBuilder::OnUpdate(InlineFunction<void()> fn) {
  if (auto* h = _t->Find(_h)) {
    h->flags = static_cast<uint8_t>(fn ? h->flags | Tweens::kHasUpdate : h->flags & ~Tweens::kHasUpdate);
    _t->FindCold(_h)->onUpdate = std::move(fn);
  }
  return *this;
}
TweenBuilder& TweenBuilder::OnComplete(InlineFunction<void()> fn) {
  if (auto* h = _t->Find(_h)) {
    h->flags = static_cast<uint8_t>(fn ? h->flags | Tweens::kHasComplete : h->flags & ~Tweens::kHasComplete);
    _t->FindCold(_h)->onComplete = std::move(fn);
  }
  return *this;
}

TweenBuilder Tweens::Move(Transform& t, Vec3 to, float d) { return {*this, Make(Kind::Position, &t.gameObject(), Vec4(to, 0), d)}; }
TweenBuilder Tweens::MoveLocal(Transform& t, Vec3 to, float d) {
  return {*this, Make(Kind::LocalPosition, &t.gameObject(), Vec4(to, 0), d)};
}
TweenBuilder Tweens::MoveAxis(Transform& t, int axis, float to, float d) {
  TweenHandle h = Make(Kind::Axis, &t.gameObject(), Vec4(to, 0, 0, 0), d);
  Find(h)->axis = static_cast<uint8_t>(axis < 0 ? 0 : (axis > 2 ? 2 : axis));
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
  FindCold(h)->up = up;
  return {*this, h};
}
TweenBuilder Tweens::Scale(Transform& t, Vec3 to, float d) { return {*this, Make(Kind::Scale, &t.gameObject(), Vec4(to, 0), d)}; }
TweenBuilder Tweens::Field(GameObject* owner, float* field, float to, float d) {
  TweenHandle h = Make(Kind::Field, owner, Vec4(to, 0, 0, 0), d);
  Find(h)->field = field;
  return {*this, h};
}
TweenBuilder Tweens::Float(GameObject* owner, InlineFunction<float()> get, InlineFunction<void(float)> set, float to,
                           float d) {
  TweenHandle h = Make(Kind::Float, owner, Vec4(to, 0, 0, 0), d);
  Cold& c = *FindCold(h);
  c.getFloat = std::move(get);
  c.setFloat = std::move(set);
  return {*this, h};
}
TweenBuilder Tweens::Value(GameObject* owner, float from, float to, float d, InlineFunction<void(float)> set) {
  TweenHandle h = Make(Kind::Value, owner, Vec4(to, 0, 0, 0), d);
  FindCold(h)->from = Vec4(from, 0, 0, 0);
  FindCold(h)->setFloat = std::move(set);
  return {*this, h};
}
TweenBuilder Tweens::ColorTo(GameObject* owner, InlineFunction<Color()> get, InlineFunction<void(Color)> set, Color to,
                             float d) {
  TweenHandle h = Make(Kind::Color, owner, to, d);
  Cold& c = *FindCold(h);
  c.getColor = std::move(get);
  c.setColor = std::move(set);
  return {*this, h};
}

void Tweens::Capture(Hot& h, Cold& c, GameObject* o) {
  h.flags |= kStarted;
  switch (h.kind) {
    case Kind::Position: c.from = Vec4(o->transform().position(), 0); break;
    case Kind::LocalPosition: c.from = Vec4(o->transform().localPosition(), 0); break;
    case Kind::Axis: c.from.x = o->transform().position()[h.axis]; break;
    case Kind::Rotation: c.from = FromQuat(o->transform().rotation()); break;
    case Kind::LocalRotation: c.from = FromQuat(o->transform().localRotation()); break;
    case Kind::LookAt: {
      c.from = FromQuat(o->transform().rotation());
      Vec3 d = Vec3(c.to) - o->transform().position();
      c.to = glm::length(d) > 1e-6f ? FromQuat(LookRotation(d, c.up)) : c.from;
      break;
    }
    case Kind::Scale: c.from = Vec4(o->transform().localScale(), 0); break;
    case Kind::Field:
      c.from.x = h.field ? *h.field : 0.f;
      h.fromField = c.from.x;
      break;
    case Kind::Float: c.from.x = c.getFloat ? c.getFloat() : 0.f; break;
    case Kind::Value: break;
    case Kind::Color: c.from = c.getColor ? c.getColor() : Color(0); break;
  }
}

void Tweens::Apply(const Hot& h, Cold& c, GameObject* o, float k) {
  switch (h.kind) {
    case Kind::Position: o->transform().SetPosition(Vec3(c.from + (c.to - c.from) * k)); break;
    case Kind::LocalPosition: o->transform().SetLocalPosition(Vec3(c.from + (c.to - c.from) * k)); break;
    case Kind::Axis: {
      Vec3 p = o->transform().position();
      p[h.axis] = c.from.x + (c.to.x - c.from.x) * k;
      o->transform().SetPosition(p);
      break;
    }
    case Kind::Rotation:
    case Kind::LookAt: o->transform().SetRotation(glm::slerp(ToQuat(c.from), ToQuat(c.to), k)); break;
    case Kind::LocalRotation: o->transform().SetLocalRotation(glm::slerp(ToQuat(c.from), ToQuat(c.to), k)); break;
    case Kind::Scale: o->transform().SetLocalScale(Vec3(c.from + (c.to - c.from) * k)); break;
    case Kind::Field:
      if (h.field) *h.field = c.from.x + (c.to.x - c.from.x) * k;
      break;
    case Kind::Float:
    case Kind::Value:
      if (c.setFloat) c.setFloat(c.from.x + (c.to.x - c.from.x) * k);
      break;
    case Kind::Color:
      if (c.setColor) c.setColor(c.from + (c.to - c.from) * k);
      break;
  }
}

inline void Tweens::Step(size_t i, float dt) {
  Hot& h = _dense[i];
  GameObject* o = nullptr;
  if (h.target) {
    o = _world.ResolveObject(h.target);
    if (!o) {
      h.flags |= kKilled;  // target gone: end without a word
      _killedInUpdate = true;
      return;
    }
  } else if (NeedsObject(static_cast<uint8_t>(h.kind))) {
    h.flags |= kKilled;
    _killedInUpdate = true;
    return;
  }
  h.elapsed += dt;
  if (h.elapsed < h.delay) return;
  if (!(h.flags & kStarted)) Capture(h, _cold[i], o);
  float t = h.duration > 0 ? (h.elapsed - h.delay) / h.duration : 1.f;
  bool done = t >= 1.f - 1e-5f;  // float steps of 1/60 s fall just short of whole seconds
  Apply(h, _cold[i], o, Evaluate(h.ease, done ? 1.f : t));
  if (h.flags & kHasUpdate) _cold[i].onUpdate();
  if (done && !(_dense[i].flags & kKilled)) Complete(i);
}

void Tweens::Complete(size_t i) {
  _dense[i].flags |= kKilled;
  _killedInUpdate = true;
  if (_dense[i].flags & kHasComplete) {
    auto fn = std::move(_cold[i].onComplete);
    fn();
  }
}

void Tweens::Update(float dt) {
  _updating = true;
  _killedInUpdate = false;
  const size_t n = _dense.size();
  Hot* hot = _dense.data();
  for (size_t i = 0; i < n; ++i) {
    Hot& h = hot[i];
    // The common case inline: a running field tween with no owner to check
    // and no callbacks, short of its end.
    if (h.kind == Kind::Field && (h.flags & (kStarted | kKilled | kHasUpdate)) == kStarted && !h.target) {
      float e = h.elapsed + dt;
      float t = (e - h.delay) * h.invDuration;
      if (h.invDuration > 0 && t < 1.f - 1e-5f) {
        h.elapsed = e;
        *h.field = h.fromField + (h.toField - h.fromField) * Evaluate(h.ease, t);
        continue;
      }
    }
    if (!(h.flags & kKilled)) Step(i, dt);
    hot = _dense.data();  // Step runs callbacks; tweens they add wait in the pending list
  }
  _updating = false;
  if (_killedInUpdate) {
    for (size_t i = _dense.size(); i-- > 0;)
      if (_dense[i].flags & kKilled) RemoveAt(i);
    _killedInUpdate = false;
  }
  if (!_pendingHot.empty()) MergePending();
}

void Tweens::MergePending() {
  for (size_t i = 0; i < _pendingHot.size(); ++i) {
    Hot& h = _pendingHot[i];
    if (h.flags & kKilled) {
      _ids.Free(_ids.IdAt(h.slot));
      continue;
    }
    _slotToDense[h.slot] = static_cast<uint32_t>(_dense.size());
    _dense.push_back(h);
    _cold.push_back(std::move(_pendingCold[i]));
  }
  _pendingHot.clear();
  _pendingCold.clear();
}

void Tweens::RemoveAt(size_t dense) {
  uint32_t slot = _dense[dense].slot;
  _ids.Free(_ids.IdAt(slot));
  size_t last = _dense.size() - 1;
  if (dense != last) {
    _dense[dense] = _dense[last];
    _cold[dense] = std::move(_cold[last]);
    _slotToDense[_dense[dense].slot] = static_cast<uint32_t>(dense);
  }
  _dense.pop_back();
  _cold.pop_back();
}

void Tweens::Kill(TweenHandle th, bool complete) {
  Hot* h = Find(th);
  if (!h || (h->flags & kKilled)) return;
  h->flags |= kKilled;
  _killedInUpdate = true;
  if (complete) {
    Cold& c = *FindCold(th);
    GameObject* o = h->target ? _world.ResolveObject(h->target) : nullptr;
    if (!NeedsObject(static_cast<uint8_t>(h->kind)) || o) {
      if (!(h->flags & kStarted)) Capture(*h, c, o);
      Hot copy = *h;
      Apply(copy, c, o, 1.f);
      if (copy.flags & kHasComplete) {
        auto fn = std::move(FindCold(th)->onComplete);
        fn();
      }
    }
  }
  if (!_updating) {
    Hot* again = Find(th);
    if (again && !(_slotToDense[th.index] & kPending)) RemoveAt(static_cast<size_t>(again - _dense.data()));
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
  MergePending();
}

void Tweens::KillTarget(GameObject& target) {
  ObjectHandle t = target.handle();
  for (auto& h : _pendingHot)
    if (h.target == t) h.flags |= kKilled;
  for (size_t i = _dense.size(); i-- > 0;) {
    if (!(_dense[i].target == t)) continue;
    _dense[i].flags |= kKilled;
    _killedInUpdate = true;
    if (!_updating) RemoveAt(i);
  }
}

}  // namespace wyrm
