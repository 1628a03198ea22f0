// Contact pairs: gathered after each step, exits queued by removals.
#include "engine/physics/scene_impl.h"

#include <algorithm>

namespace wyrm {

// Turns the library's contact manifolds into enter, stay and exit events by comparing this step's
// pairs with those kept from the previous step. Gather builds the new list in scratch, sorts it,
// merges it against pairs and then swaps the two. When a collider or body goes between steps, its
// pairs are compacted out in place, which keeps the sorted order the merge needs, and their exits
// wait in pending until TakePendingEvents hands them over. Trigger pairs are keyed by collider
// index, collision pairs by object code.
void PhysicsScene::Impl::ExitPairsOf(uint32_t ci) {
  const ColliderRec& c = colliders[ci];
  uint32_t code = ci;  // standalone object code
  bool standalone = Standalone(c);
  auto out = pairs.begin();
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    bool involved = it->type == 0 ? (it->a == ci || it->b == ci)
                                  : (standalone && (it->a == code || it->b == code));
    if (involved) {
      ContactEvent e;
      e.kind = it->type == 0 ? ContactKind::TriggerExit : ContactKind::CollisionExit;
      e.a = it->ca;
      e.b = it->cb;
      e.point = it->point;
      e.normal = it->normal;
      pending.push_back(e);
    } else {
      *out++ = *it;
    }
  }
  pairs.erase(out, pairs.end());
}

void PhysicsScene::Impl::ExitPairsOfBody(uint32_t bi) {
  // The top bit keeps bodies apart from standalone colliders: body 3 is 0x80000003, collider 3 is
  // plain 3.
  uint32_t code = 0x80000000u | bi;
  auto out = pairs.begin();
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    // Trigger pairs hold collider indices, not object codes, so they are left to ExitPairsOf.
    if (it->type == 1 && (it->a == code || it->b == code)) {
      ContactEvent e;
      e.kind = ContactKind::CollisionExit;
      e.a = it->ca;
      e.b = it->cb;
      pending.push_back(e);
    } else {
      *out++ = *it;
    }
  }
  pairs.erase(out, pairs.end());
}

void PhysicsScene::Impl::Gather(std::vector<ContactEvent>& events) {
  scratch.clear();
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    int f0 = o0->getUserIndex(), f1 = o1->getUserIndex();
    if ((f0 | f1) & kTrigger) {
      bool trigIs0 = f0 & kTrigger;
      const btCollisionObject* t = trigIs0 ? o0 : o1;
      const btCollisionObject* o = trigIs0 ? o1 : o0;
      uint32_t tc = uint32_t(t->getUserIndex2());
      for (int j = 0; j < np; ++j) {
        const btManifoldPoint& p = m->getContactPoint(j);
        // A trigger needs real overlap, while solid contacts below count up to kTouchTolerance.
        if (p.getDistance() > 0) continue;
        int oc = ColliderOf(o, trigIs0 ? p.m_index1 : p.m_index0);
        if (oc < 0) continue;
        Pair pr;
        pr.type = 0;
        pr.a = tc;
        pr.b = uint32_t(oc);
        pr.ca = IdOf(tc);
        pr.cb = IdOf(uint32_t(oc));
        pr.point = FromBt(p.getPositionWorldOnB());
        // The library's normal points from object 1 to object 0; the sign makes it point towards
        // the trigger either way.
        pr.normal = FromBt(p.m_normalWorldOnB) * (trigIs0 ? 1.f : -1.f);
        pr.relVel = Vec3(0);
        scratch.push_back(pr);
      }
      continue;
    }
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      if (p.getDistance() > kTouchTolerance) continue;
      // Order the pair by object code so the key is stable.
      uint32_t k0 = ObjectCode(o0), k1 = ObjectCode(o1);
      bool swap = k1 < k0;
      int c0 = ColliderOf(o0, p.m_index0), c1 = ColliderOf(o1, p.m_index1);
      if (c0 < 0 || c1 < 0) break;
      Pair pr;
      pr.type = 1;
      pr.a = swap ? k1 : k0;
      pr.b = swap ? k0 : k1;
      pr.ca = IdOf(uint32_t(swap ? c1 : c0));
      pr.cb = IdOf(uint32_t(swap ? c0 : c1));
      pr.point = FromBt(p.getPositionWorldOnB());
      Vec3 nB = FromBt(p.m_normalWorldOnB);  // points from o1 towards o0
      pr.normal = swap ? -nB : nB;
      Vec3 rel = VelocityOf(o0, p.getPositionWorldOnA()) - VelocityOf(o1, p.getPositionWorldOnB());
      pr.relVel = swap ? -rel : rel;
      scratch.push_back(pr);
      // One point is enough, since the key names the two objects and not their child colliders.
      break;
    }
  }
  // Several points or manifolds can give the same key; sorting makes them neighbours for unique
  // and orders the list for the merge.
  std::sort(scratch.begin(), scratch.end());
  scratch.erase(std::unique(scratch.begin(), scratch.end(), [](const Pair& x, const Pair& y) { return x.SameKey(y); }),
                scratch.end());

  auto emit = [&](ContactKind k, const Pair& p) {
    ContactEvent e;
    e.kind = k;
    e.a = p.ca;
    e.b = p.cb;
    e.point = p.point;
    e.normal = p.normal;
    e.relativeVelocity = p.relVel;
    events.push_back(e);
  };
  size_t i = 0, j = 0;
  while (i < pairs.size() || j < scratch.size()) {
    // Both lists are sorted, so one pass suffices: old {A, C} against new {B, C} gives exit A,
    // enter B, and C as staying.
    if (j == scratch.size() || (i < pairs.size() && pairs[i] < scratch[j])) {
      emit(pairs[i].type == 0 ? ContactKind::TriggerExit : ContactKind::CollisionExit, pairs[i]);
      ++i;
    } else if (i == pairs.size() || scratch[j] < pairs[i]) {
      emit(scratch[j].type == 0 ? ContactKind::TriggerEnter : ContactKind::CollisionEnter, scratch[j]);
      ++j;
    } else {
      // Only triggers report a stay; a lasting collision is silent.
      if (scratch[j].type == 0) emit(ContactKind::TriggerStay, scratch[j]);
      else {
        // Keep the colliders named at enter so the exit names the same pair.
        scratch[j].ca = pairs[i].ca;
        scratch[j].cb = pairs[i].cb;
      }
      ++i;
      ++j;
    }
  }
  // The new list becomes the baseline for the next step, and the old one is cleared when Gather
  // next starts.
  pairs.swap(scratch);
}

// Appends to what the caller already holds, then empties the queue so that each exit is delivered
// once.
void PhysicsScene::TakePendingEvents(std::vector<ContactEvent>& out) {
  out.insert(out.end(), _impl->pending.begin(), _impl->pending.end());
  _impl->pending.clear();
}

}  // namespace wyrm
