/*
 * Resolves clip tracks to scene objects once, then turns clip times into transforms, property
 * values and method calls. Bind gives tracks that drive the same value one shared entry in
 * _bindings, so clips playing together add up there. A pose is BeginPose, AddClip per playing
 * clip, then WritePose, which fills any weight short of 1 with the bind-time value. Root motion
 * works differently: it adds a step to the root's current transform. Events are queued as index
 * pairs into _clips and called later by DispatchEvents, so the bindings must not be rebuilt while
 * it runs.
 */
#include "engine/anim/pose.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/assert.h"
#include "engine/core/prefetch.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {

const char* ArgKindName(MethodArg::Kind k) {
  switch (k) {
    case MethodArg::Kind::None: return "no argument";
    case MethodArg::Kind::Int: return "an int";
    case MethodArg::Kind::Float: return "a float";
    case MethodArg::Kind::String: return "a string";
  }
  return "?";
}

Vec4 QuatToVec(Quat q) { return Vec4(q.x, q.y, q.z, q.w); }

// EulerToQuat without the factors of the axes a key leaves at zero (most
// bones turn about one axis): those are identities, and leaving them out
// changes at most the sign of a zero component, which adding the result to a
// pose sum that starts at +0 takes away again.
Quat PoseRotation(Vec3 degrees) {
  Quat q(1, 0, 0, 0);
  bool any = false;
  // The first turn replaces the identity instead of multiplying it, so a key of (0, 90, 0) costs
  // one angleAxis and no quaternion product.
  auto turn = [&](float angle, Vec3 axis) {
    const Quat f = glm::angleAxis(angle * kDeg2Rad, axis);
    q = any ? q * f : f;
    any = true;
  };
  // The product is Y * X * Z, so a vector is turned about Z first and Y last. ApplyRootMotion
  // reads the same kind of key through EulerToQuat, so both must keep one order.
  if (degrees.y != 0.f) turn(degrees.y, kUp);
  if (degrees.x != 0.f) turn(degrees.x, kRight);
  if (degrees.z != 0.f) turn(degrees.z, kForward);
  return q;
}
// The Quat constructor takes w first, while the packed vector keeps it last.
Quat VecToQuat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }

}  // namespace

void PoseBinding::Clear() {
  // DispatchEvents holds references into _clips and iterates _dispatching while handlers run;
  // clearing either would leave them dangling.
  WYRM_ASSERT(!_inDispatch, "clips rebound from inside one of their own events");
  _root = nullptr;
  _bindings.clear();
  _properties.clear();
  _clips.clear();
  _pending.clear();
  _dispatching.clear();
  _switchesObjects = false;
}

// Returns the index of the entry for the value this track drives, adding one if none matches, or
// -1 with `problem` filled. The rest value is read only when the entry is created, so later clips
// that share it also share its rest.
int PoseBinding::FindOrAddBinding(GameObject& target, const Track& track, std::string& problem) {
  Slot slot = Slot::Property;
  switch (track.kind) {
    case TrackKind::Position: slot = Slot::Position; break;
    case TrackKind::Rotation: slot = Slot::Rotation; break;
    case TrackKind::Scale: slot = Slot::Scale; break;
    case TrackKind::Active: slot = Slot::Active; break;
    default: break;
  }
  for (size_t i = 0; i < _bindings.size(); ++i) {
    const Binding& b = _bindings[i];
    if (b.target != target.handle() || b.slot != slot) continue;
    // Object and slot identify a transform or active entry completely. Property entries all share
    // one slot, so they must also agree on kind, id, material and blend shape.
    if (slot != Slot::Property) return static_cast<int>(i);
    const BoundProperty& p = _properties[static_cast<size_t>(b.property)];
    if (p.kind == track.kind && p.propertyId == track.propertyId && p.material == track.material &&
        p.blendShape == track.blendShape)
      return static_cast<int>(i);
  }
  Binding b;
  b.target = target.handle();
  b.slot = slot;
  b.isRoot = &target == _root.get();
  Transform& tr = target.transform();
  switch (slot) {
    case Slot::Position: b.rest = Vec4(tr.localPosition(), 0); break;
    case Slot::Rotation: b.rest = QuatToVec(tr.localRotation()); break;
    case Slot::Scale: b.rest = Vec4(tr.localScale(), 0); break;
    case Slot::Active: b.rest = Vec4(target.activeSelf() ? 1.f : 0.f, 0, 0, 0); break;
    case Slot::Property: {
      auto* binder = target.world().FindService<AnimPropertyBinder>();
      if (!binder) {
        problem = "no renderer binding is installed for material and blend-shape tracks";
        return -1;
      }
      auto r = binder->Bind(target, track);
      if (!r) {
        problem = r.error();
        return -1;
      }
      b.rest = r.value()->Get();
      // The index is taken before the push, so it names the element about to be added.
      b.property = static_cast<int>(_properties.size());
      _properties.push_back(BoundProperty{track.kind, track.propertyId, track.material, track.blendShape, std::move(r.value())});
      break;
    }
  }
  _switchesObjects = _switchesObjects || slot == Slot::Active;
  _bindings.push_back(std::move(b));
  return static_cast<int>(_bindings.size() - 1);
}

void PoseBinding::Bind(GameObject& root, const std::vector<std::shared_ptr<const AnimationClip>>& clips,
                       std::string_view owner, std::vector<std::string>& problems) {
  Clear();
  // Must be set before any track is resolved, because FindOrAddBinding compares against it to mark
  // root entries.
  _root = root.ref();
  for (const auto& clipPtr : clips) {
    // A skipped null shifts the later indices, so callers need ClipIndex rather than a clip's
    // position in `clips`.
    if (!clipPtr) continue;
    const AnimationClip& clip = *clipPtr;
    BoundClip bc;
    bc.clip = clipPtr;
    // Starting at -1 lets the error paths below simply continue; AddClip passes over such tracks.
    bc.trackBinding.assign(clip.tracks.size(), -1);
    for (size_t ti = 0; ti < clip.tracks.size(); ++ti) {
      const Track& t = clip.tracks[ti];
      std::string where = fmt::format("{}: clip \"{}\" track {}", owner, clip.name, ti);
      GameObject* target = &root;
      if (!t.path.empty()) {
        Transform* child = root.transform().Find(t.path);
        if (!child) {
          problems.push_back(fmt::format("{}: \"{}\" has no child \"{}\"", where, root.path(), t.path));
          continue;
        }
        target = &child->gameObject();
      }
      std::string problem;
      int b = FindOrAddBinding(*target, t, problem);
      if (b < 0) {
        problems.push_back(fmt::format("{} (\"{}\"): {}", where, t.path, problem));
        continue;
      }
      bool duplicate = false;
      // Two tracks of one clip on the same entry would be summed: values 2 and 3 at weight 1 would
      // write 5. The earlier track is kept.
      for (int other : bc.trackBinding) duplicate = duplicate || other == b;
      if (duplicate) {
        problems.push_back(fmt::format("{}: animates the same property as an earlier track of the clip", where));
        continue;
      }
      bc.trackBinding[ti] = b;
      // Recorded only after the duplicate check, so ApplyRootMotion uses the same track that the
      // pose does.
      if (t.path.empty() && t.kind == TrackKind::Position) bc.rootPosition = static_cast<int>(ti);
      if (t.path.empty() && t.kind == TrackKind::Rotation) bc.rootRotation = static_cast<int>(ti);
    }
    bc.eventTargets.resize(clip.events.size());
    for (size_t ei = 0; ei < clip.events.size(); ++ei) {
      const ClipEvent& e = clip.events[ei];
      bool named = false;
      MethodArg::Kind wanted = MethodArg::Kind::None;
      // Every live behaviour on the root whose method matches in name and argument kind receives
      // the event. A mismatch is reported only if none accepts it.
      for (const auto& beh : root.behaviours()) {
        if (beh->destroyed()) continue;
        const MethodInfo* m = beh->Type().FindMethod(e.function);
        if (!m) continue;
        named = true;
        wanted = m->arg;
        if (m->arg == e.arg.kind) bc.eventTargets[ei].push_back(EventTarget{Ref<Behaviour>(beh.get()), m});
      }
      if (!bc.eventTargets[ei].empty()) continue;
      std::string where = fmt::format("{}: clip \"{}\" event \"{}\" at {} s", owner, clip.name, e.function, e.time);
      if (named) {
        problems.push_back(fmt::format("{}: the method on \"{}\" takes {}, the event gives {}", where, root.path(),
                                       ArgKindName(wanted), ArgKindName(e.arg.kind)));
      } else {
        problems.push_back(fmt::format("{}: no behaviour on \"{}\" has a method \"{}\"", where, root.path(), e.function));
      }
    }
    _clips.push_back(std::move(bc));
  }
  // Room for every event of every clip crossed twice (a cross-fade runs two
  // clips at once), so queueing them mid-level does not touch the heap.
  size_t events = 0;
  for (const BoundClip& c : _clips) events += c.clip->events.size();
  _pending.reserve(2 * events);
  _dispatching.reserve(2 * events);
}

// Compares by address, so a separately loaded clip with equal content is not found.
int PoseBinding::ClipIndex(const AnimationClip* clip) const {
  for (size_t i = 0; i < _clips.size(); ++i)
    if (_clips[i].clip.get() == clip) return static_cast<int>(i);
  return -1;
}

// Leaves wasDriven alone, because WritePose needs it to see which entries lost their last clip.
void PoseBinding::BeginPose() {
  for (Binding& b : _bindings) {
    b.sum = Vec4(0);
    b.weight = 0;
    b.topWeight = 0;
  }
}

// Adds value times weight to each entry and counts the weight, leaving the scene's objects
// unwritten until WritePose.
void PoseBinding::AddClip(int clipIndex, double time, float weight, bool skipRoot) {
  if (clipIndex < 0 || weight <= 0.f) return;
  const BoundClip& bc = _clips[static_cast<size_t>(clipIndex)];
  const AnimationClip& clip = *bc.clip;
  float lt = clip.LocalTime(time);
  for (size_t ti = 0; ti < clip.tracks.size(); ++ti) {
    int bi = bc.trackBinding[ti];
    if (bi < 0) continue;
    Binding& b = _bindings[static_cast<size_t>(bi)];
    if (skipRoot && b.isRoot && (b.slot == Slot::Position || b.slot == Slot::Rotation)) {
      b.wasDriven = false;  // root motion owns it now: no snapping back to the rest pose
      continue;
    }
    Vec4 v = clip.tracks[ti].Sample(lt);
    switch (b.slot) {
      case Slot::Rotation: {
        Vec4 q = QuatToVec(PoseRotation(Vec3(v)));
        // Keep every contribution in one hemisphere so the blend takes the short way.
        if (b.weight > 0.f && glm::dot(b.sum, q) < 0.f) q = -q;
        b.sum += q * weight;
        break;
      }
      case Slot::Active:
        // On and off cannot be averaged, so the heaviest clip's value is kept unweighted. The
        // strict comparison lets the clip added first win a tie.
        if (weight > b.topWeight) {
          b.sum = v;
          b.topWeight = weight;
        }
        break;
      default: b.sum += v * weight; break;
    }
    b.weight += weight;
  }
}

// Mixes each sum with the rest value. With one clip at weight 0.25, value 8 and rest 4, the result
// is 2 + 4 * 0.75 = 5.
void PoseBinding::WritePose() {
  const World* world = _root.world();
  if (!world) return;
  // The bones' memory is asked for all at once before the writes, which
  // would otherwise wait on each bone in turn; finding a bone live reads it,
  // so the asking must not.
  for (const Binding& b : _bindings)
    if (const GameObject* o = world->PeekObject(b.target)) {
      Prefetch(o);  // its destroyed flag
      Prefetch(&o->transform(), sizeof(Transform));
    }
  for (Binding& b : _bindings) {
    bool driven = b.weight > 0.f;
    // An entry that is idle now and was idle at the last write is left alone, so other code can
    // move that object. One that has just become idle passes once, with a rest share of 1, and
    // returns to its rest value.
    if (!driven && !b.wasDriven) continue;
    b.wasDriven = driven;
    GameObject* o = world->ResolveObject(b.target);
    if (!o) continue;
    // Clamped because weights adding up to more than 1 would make the rest share negative.
    float w = std::min(b.weight, 1.f);
    float restWeight = 1.f - w;
    Transform& tr = o->transform();
    switch (b.slot) {
      case Slot::Position: {
        Vec3 p = Vec3(b.sum) + Vec3(b.rest) * restWeight;
        if (p != tr.localPosition()) tr.SetLocalPosition(p);
        break;
      }
      case Slot::Scale: {
        Vec3 s = Vec3(b.sum) + Vec3(b.rest) * restWeight;
        if (s != tr.localScale()) tr.SetLocalScale(s);
        break;
      }
      case Slot::Rotation: {
        Vec4 rest = b.rest;
        // A quaternion and its negative are the same rotation; flipping the rest value keeps the
        // blend on the shorter arc.
        if (glm::dot(b.sum, rest) < 0.f) rest = -rest;
        Vec4 q = b.sum + rest * restWeight;
        float len = glm::length(q);
        // Opposed contributions can cancel to almost nothing, which cannot be normalized. Written
        // as a negated test, it also rejects NaN; the current rotation then stays.
        if (!(len > 1e-8f)) break;
        Quat r = VecToQuat(q / len);
        if (r != tr.localRotation()) tr.SetLocalRotation(r);
        break;
      }
      case Slot::Active: {
        // The heaviest clip competes with the rest share: a lone clip at 0.4 loses to 0.6, while
        // at 0.5 it wins the tie. With no clip, 0 loses to 1 and the rest state returns.
        bool on = (b.topWeight >= restWeight ? b.sum.x : b.rest.x) != 0.f;
        if (on != o->activeSelf()) o->SetActive(on);
        break;
      }
      case Slot::Property: {
        if (auto& p = _properties[static_cast<size_t>(b.property)].value) p->Set(b.sum + b.rest * restWeight);
        break;
      }
    }
  }
}

Vec4 PoseBinding::RootValue(const AnimationClip& c, int track, double t) const {
  const Track& tr = c.tracks[static_cast<size_t>(track)];
  Vec4 v = tr.Sample(c.LocalTime(t));
  if (c.loop && c.length > 0.f) {
    // Each completed loop adds the clip's whole displacement, so a walk cycle keeps walking.
    double loops = std::floor(t / c.length);
    // For a 2 s loop that moves 3 units, t = 5 gives floor(2.5) = 2 completed loops and adds 6.
    // Floor also gives -1 for a time just below zero, so playing backwards subtracts displacement.
    v += static_cast<float>(loops) * (tr.Sample(c.length) - tr.Sample(0.f));
  }
  return v;
}

// Adds to the root's current transform, so the pose must be built with skipRoot; otherwise
// WritePose would put absolute values over the result.
void PoseBinding::ApplyRootMotion(int clipIndex, double from, double to, float weight) {
  if (clipIndex < 0 || weight <= 0.f) return;
  GameObject* root = _root.get();
  if (!root) return;
  const BoundClip& bc = _clips[static_cast<size_t>(clipIndex)];
  Transform& tr = root->transform();
  if (bc.rootPosition >= 0) {
    Vec3 d = Vec3(RootValue(*bc.clip, bc.rootPosition, to) - RootValue(*bc.clip, bc.rootPosition, from));
    // The step is turned by the root's present rotation, so forward in the clip follows where the
    // object faces. This runs before the rotation below, so the step uses the heading from before
    // this turn.
    if (d != Vec3(0)) tr.SetLocalPosition(tr.localPosition() + tr.localRotation() * (d * weight));
  }
  if (bc.rootRotation >= 0) {
    Quat q0 = EulerToQuat(Vec3(RootValue(*bc.clip, bc.rootRotation, from)));
    Quat q1 = EulerToQuat(Vec3(RootValue(*bc.clip, bc.rootRotation, to)));
    // This is the turn that takes q0 to q1, multiplied on the right below so that it applies in
    // the root's own frame.
    Quat dq = glm::inverse(q0) * q1;
    // Slerp from the identity scales the turn: a 10 degree step at weight 0.5 becomes 5 degrees.
    if (weight < 1.f) dq = glm::slerp(Quat(1, 0, 0, 0), dq, weight);
    // Normalizing each time stops rounding errors from building up over many small steps.
    if (dq != Quat(1, 0, 0, 0)) tr.SetLocalRotation(glm::normalize(tr.localRotation() * dq));
  }
}

void PoseBinding::QueueEvents(int clipIndex, double from, double to, bool includeFrom) {
  if (clipIndex < 0) return;
  const AnimationClip& c = *_clips[static_cast<size_t>(clipIndex)].clip;
  c.ForEachEventCrossed(from, to, includeFrom, [&](int e) { QueueEvent(clipIndex, e); });
}

// Swapping hands handlers an empty queue, so events they add wait for a later call, and both
// vectors keep the capacity Bind reserved.
void PoseBinding::DispatchEvents() {
  if (_pending.empty()) return;
  // Handlers may advance other animators or queue more; run this batch only.
  _dispatching.swap(_pending);
  _inDispatch = true;
  for (const Pending& p : _dispatching) {
    // A handler may have destroyed the root; the rest of the batch is then dropped by the clear
    // below.
    if (!_root) break;
    const BoundClip& bc = _clips[static_cast<size_t>(p.clip)];
    const ClipEvent& e = bc.clip->events[static_cast<size_t>(p.event)];
    for (const EventTarget& t : bc.eventTargets[static_cast<size_t>(p.event)])
      if (Behaviour* b = t.behaviour.get()) t.method->invoke(*b, e.arg);
  }
  _inDispatch = false;
  _dispatching.clear();
}

}  // namespace wyrm
