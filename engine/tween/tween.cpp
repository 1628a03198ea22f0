#include "engine/tween/tween.h"

namespace wyrm {

namespace {
Vec4 FromQuat(Quat q) { return Vec4(q.x, q.y, q.z, q.w); }
Quat ToQuat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }
}  // namespace

Tweens& Tweens::Of(World& world) {
  if (Tweens* t = world.FindService<Tweens>()) return *t;
  return world.AddService(std::make_unique<Tweens>(world));
}

Tweens::Tweens(World& world) : _world(world) { world.AddSystem(*this); }
Tweens::~Tweens() { _world.RemoveSystem(*this); }

void Tweens::OnAnimate(World&, float dt) { Update(dt); }

TweenHandle Tweens::Make(Kind kind, GameObject* target, Vec4 to, float duration) {
  uint32_t slot;
  if (!_freeSlots.empty()) {
    slot = _freeSlots.back();
    _freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(_slotToDense.size());
    _slotToDense.push_back(0);
    _slotGeneration.push_back(1);
  }
  _slotToDense[slot] = static_cast<uint32_t>(_dense.size());
  Hot h{};
  h.duration = duration > 0 && std::isfinite(duration) ? duration : 0.f;
  h.ease = Ease::OutQuad;
  h.kind = kind;
  h.target = target ? target->handle() : Handle{};
  h.slot = slot;
  h.to = to;
  _dense.push_back(h);
  _cold.emplace_back();
  return TweenHandle{slot, _slotGeneration[slot]};
}

Tweens::Hot* Tweens::Find(TweenHandle h) {
  if (h.index >= _slotToDense.size() || _slotGeneration[h.index] != h.generation) return nullptr;
  return &_dense[_slotToDense[h.index]];
}

bool Tweens::IsActive(TweenHandle h) const {
  if (h.index >= _slotToDense.size() || _slotGeneration[h.index] != h.generation) return false;
  return !_dense[_slotToDense[h.index]].killed;
}

TweenBuilder& TweenBuilder::SetEase(Ease e) {
  if (auto* h = _t->Find(_h)) h->ease = e;
  return *this;
}
TweenBuilder& TweenBuilder::SetDelay(float s) {
  if (auto* h = _t->Find(_h)) h->delay = s > 0 && std::isfinite(s) ? s : 0.f;
  return *this;
}
TweenBuilder& TweenBuilder::OnUpdate(std::function<void()> fn) {
  if (_t->Find(_h)) _t->_cold[_t->_slotToDense[_h.index]].onUpdate = std::move(fn);
  return *this;
}
TweenBuilder& TweenBuilder::OnComplete(std::function<void()> fn) {
  if (_t->Find(_h)) _t->_cold[_t->_slotToDense[_h.index]].onComplete = std::move(fn);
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
  _cold[_slotToDense[h.index]].up = up;
  return {*this, h};
}
TweenBuilder Tweens::Scale(Transform& t, Vec3 to, float d) { return {*this, Make(Kind::Scale, &t.gameObject(), Vec4(to, 0), d)}; }
TweenBuilder Tweens::Float(GameObject* owner, std::function<float()> get, std::function<void(float)> set, float to,
                           float d) {
  TweenHandle h = Make(Kind::Float, owner, Vec4(to, 0, 0, 0), d);
  Cold& c = _cold[_slotToDense[h.index]];
  c.getFloat = std::move(get);
  c.setFloat = std::move(set);
  return {*this, h};
}
TweenBuilder Tweens::Value(GameObject* owner, float from, float to, float d, std::function<void(float)> set) {
  TweenHandle h = Make(Kind::Value, owner, Vec4(to, 0, 0, 0), d);
  Find(h)->from = Vec4(from, 0, 0, 0);
  _cold[_slotToDense[h.index]].setFloat = std::move(set);
  return {*this, h};
}
TweenBuilder Tweens::ColorTo(GameObject* owner, std::function<Color()> get, std::function<void(Color)> set, Color to,
                             float d) {
  TweenHandle h = Make(Kind::Color, owner, to, d);
  Cold& c = _cold[_slotToDense[h.index]];
  c.getColor = std::move(get);
  c.setColor = std::move(set);
  return {*this, h};
}

void Tweens::Capture(size_t i, GameObject* o) {
  Hot& h = _dense[i];
  Cold& c = _cold[i];
  h.started = true;
  switch (h.kind) {
    case Kind::Position: h.from = Vec4(o->transform().position(), 0); break;
    case Kind::LocalPosition: h.from = Vec4(o->transform().localPosition(), 0); break;
    case Kind::Axis: h.from.x = o->transform().position()[h.axis]; break;
    case Kind::Rotation: h.from = FromQuat(o->transform().rotation()); break;
    case Kind::LocalRotation: h.from = FromQuat(o->transform().localRotation()); break;
    case Kind::LookAt: {
      h.from = FromQuat(o->transform().rotation());
      Vec3 d = Vec3(h.to) - o->transform().position();
      h.to = glm::length(d) > 1e-6f ? FromQuat(LookRotation(d, c.up)) : h.from;
      break;
    }
    case Kind::Scale: h.from = Vec4(o->transform().localScale(), 0); break;
    case Kind::Float: {
      float v = c.getFloat ? c.getFloat() : 0.f;  // user code: may add tweens
      _dense[i].from.x = v;
      break;
    }
    case Kind::Value: break;
    case Kind::Color: {
      Color v = c.getColor ? c.getColor() : Color(0);
      _dense[i].from = v;
      break;
    }
  }
}

void Tweens::Apply(size_t i, GameObject* o, float k) {
  const Hot h = _dense[i];  // a copy: setters are user code and may add tweens
  Cold& c = _cold[i];
  switch (h.kind) {
    case Kind::Position: o->transform().SetPosition(Vec3(h.from + (h.to - h.from) * k)); break;
    case Kind::LocalPosition: o->transform().SetLocalPosition(Vec3(h.from + (h.to - h.from) * k)); break;
    case Kind::Axis: {
      Vec3 p = o->transform().position();
      p[h.axis] = h.from.x + (h.to.x - h.from.x) * k;
      o->transform().SetPosition(p);
      break;
    }
    case Kind::Rotation:
    case Kind::LookAt: o->transform().SetRotation(glm::slerp(ToQuat(h.from), ToQuat(h.to), k)); break;
    case Kind::LocalRotation: o->transform().SetLocalRotation(glm::slerp(ToQuat(h.from), ToQuat(h.to), k)); break;
    case Kind::Scale: o->transform().SetLocalScale(Vec3(h.from + (h.to - h.from) * k)); break;
    case Kind::Float:
    case Kind::Value:
      if (c.setFloat) c.setFloat(h.from.x + (h.to.x - h.from.x) * k);
      break;
    case Kind::Color:
      if (c.setColor) c.setColor(h.from + (h.to - h.from) * k);
      break;
  }
}

void Tweens::Update(float dt) {
  _updating = true;
  const size_t n = _dense.size();
  for (size_t i = 0; i < n; ++i) {
    Hot& h = _dense[i];
    if (h.killed) continue;
    GameObject* o = nullptr;
    if (h.target) {
      o = _world.ResolveObject(h.target);
      if (!o) {
        h.killed = true;  // target gone: end without a word
        continue;
      }
    }
    bool needsObject = h.kind != Kind::Float && h.kind != Kind::Value && h.kind != Kind::Color;
    if (needsObject && !o) {
      h.killed = true;
      continue;
    }
    h.elapsed += dt;
    if (h.elapsed < h.delay) continue;
    if (!h.started) Capture(i, o);
    const Hot& now = _dense[i];
    float t = now.duration > 0 ? (now.elapsed - now.delay) / now.duration : 1.f;
    bool done = t >= 1.f - 1e-5f;  // float steps of 1/60 s fall just short of whole seconds
    Apply(i, o, Evaluate(now.ease, done ? 1.f : t));
    // Callbacks may add tweens (growing the arrays), so index afresh after each.
    if (_cold[i].onUpdate) _cold[i].onUpdate();
    if (done && !_dense[i].killed) {
      _dense[i].killed = true;
      if (_cold[i].onComplete) {
        auto fn = std::move(_cold[i].onComplete);
        fn();
      }
    }
  }
  _updating = false;
  for (size_t i = _dense.size(); i-- > 0;)
    if (_dense[i].killed) RemoveAt(i);
}

void Tweens::RemoveAt(size_t dense) {
  uint32_t slot = _dense[dense].slot;
  if (++_slotGeneration[slot] == 0) _slotGeneration[slot] = 1;
  _freeSlots.push_back(slot);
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
  if (!h || h->killed) return;
  size_t i = static_cast<size_t>(h - _dense.data());
  h->killed = true;
  if (complete) {
    GameObject* o = h->target ? _world.ResolveObject(h->target) : nullptr;
    bool needsObject = h->kind != Kind::Float && h->kind != Kind::Value && h->kind != Kind::Color;
    if (!needsObject || o) {
      if (!h->started) Capture(i, o);
      Apply(i, o, 1.f);
      if (_cold[i].onComplete) {
        auto fn = std::move(_cold[i].onComplete);
        fn();
      }
    }
  }
  if (!_updating) {
    if (Hot* again = Find(th)) RemoveAt(static_cast<size_t>(again - _dense.data()));
  }
}

void Tweens::KillAll() {
  if (_updating) {
    for (auto& h : _dense) h.killed = true;
    return;
  }
  while (!_dense.empty()) RemoveAt(_dense.size() - 1);
}

void Tweens::KillTarget(GameObject& target) {
  Handle t = target.handle();
  for (size_t i = _dense.size(); i-- > 0;) {
    if (!(_dense[i].target == t)) continue;
    _dense[i].killed = true;
    if (!_updating) RemoveAt(i);
  }
}

}  // namespace wyrm
