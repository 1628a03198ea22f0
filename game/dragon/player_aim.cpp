// Player: the aiming ray and its hits.
#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/render_world.h"
#include "engine/ui/event_system.h"
#include "game/cameras/camera_script_main.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/props/cage.h"
#include "game/props/crate.h"
#include "game/props/tnt.h"

namespace wyrm::game {

namespace {

constexpr uint32_t kEnemyTag = HashName("Enemy");

// The object a hit is told about, if it still lives and carries `tag`.
GameObject* Tagged(const RaycastHit& hit, uint32_t tag) {
  GameObject* o = hit.object();
  if (!o) return nullptr;
  // The handlers run one after another; an earlier one may have destroyed it.
  GameObject* live = o->ref().get();
  return live && live->HasTag(tag) ? live : nullptr;
}

template <class T>
T* Live(T* b) {
  return b && !b->destroyed() ? b : nullptr;
}

}  // namespace

void Player::AimFields(FieldVisitor& v) {
  v.Field("breathDistance", breathDistance, 100.f);
  v.Field("origin", origin);
  v.Field("startMark", startMark);
  v.Field("endMark", endMark);
  v.Field("blastEffectsParent", blastEffectsParent);
  v.Field("mRaycaster", mRaycaster);
  v.Field("mEventSystem", mEventSystem);
  v.Field("drawDebugRays", drawDebugRays, false);
}

void Player::DescribeAim(TypeBuilder<Player>& t) { t.Method("SetRaycastOrigin", &Player::SetRaycastOrigin); }

void Player::FindUserInterface() {
  if (!mEventSystem)
    if (EventSystem* es = world().FindObjectOfType<EventSystem>()) mEventSystem = Ref<EventSystem>(es);
  if (!mRaycaster)
    if (EventSystem* es = mEventSystem.get())
      if (GraphicRaycaster* caster = es->GetComponent<GraphicRaycaster>()) mRaycaster = Ref<GraphicRaycaster>(caster);
}

bool Player::CheckIfOnUI() {
  EventSystem* events = mEventSystem.get();
  if (!events) return false;
  mPointerPosition = events->CurrentPointer().position;
  FrameArena::Scope scope(world().frameArena());
  ScratchVector<RaycastResult> hits(&world().frameArena());
  if (GraphicRaycaster* caster = mRaycaster.get()) caster->Raycast(mPointerPosition, hits);
  // No caster set, or it missed: the other canvases count too (the pause
  // button has its own), so a press on any button never breathes.
  if (hits.empty()) events->RaycastAll(mPointerPosition, hits);
  for (const RaycastResult& r : hits)
    if (GameObject* o = r.gameObject.get(); o && o->layer() == kUILayer) return true;
  return false;
}

void Player::SetRaycastOrigin() {
  CameraScriptMain* rig = CameraScriptMain::Instance(world());
  GameObject* anchor = rig ? rig->firstPersonTransform.get() : nullptr;
  if (!anchor) {
    log().Once(LogLevel::Warning, "player:no-aim-anchor",
               "Player.SetRaycastOrigin: no camera rig with a firstPersonTransform; the ray origin stays where it was");
    return;
  }
  Vec3 p = anchor->transform().position();
  if (activeSkill == Skills::Acid || activeSkill == Skills::Electric || activeSkill == Skills::Laser) p.y -= 0.5f;
  rayOrigin = p;
}

Vec3 Player::AimDirection() const {
  CameraScriptMain* rig = CameraScriptMain::Instance(world());
  if (!rig) return Vec3(0);
  // The camera's own forward: the ray goes where the screen centre is, so
  // the dragon's pose (the fly-in leaves it pitched and turned) bends nothing.
  return rig->transform().forward();
}

void Player::CastRays() {
  if (!isUsingSkill || !_drawRays) return;
  PhysicsWorld* physics = PhysicsWorld::Find(world());
  const Vec3 dir = AimDirection();
  if (!physics || dir == Vec3(0)) return;
  RaycastHit hit;
  const bool got = physics->Raycast(rayOrigin, dir, hit, breathDistance, kAimLayerMask);
  if (drawDebugRays) DrawDebugRay(rayOrigin, got ? hit.point : rayOrigin + glm::normalize(dir) * breathDistance, got);
  if (got) HitObject(hit);
}

void Player::HitObject(const RaycastHit& hit) {
  HitEnemy(hit);
  HitCrate(hit);
  HitExplosive(hit);
  HitCage(hit);
}

void Player::HitEnemy(const RaycastHit& hit) {
  if (GameObject* o = Tagged(hit, kEnemyTag))
    if (Enemy* e = Live(o->GetComponent<Enemy>())) e->TakeDamage(activeSkill, false, Vec3(0, 1, 0));
}

void Player::HitCrate(const RaycastHit& hit) {
  if (GameObject* o = Tagged(hit, Crate::kTagId))
    if (Crate* c = Live(o->GetComponent<Crate>())) c->DestroyCrate(false, Vec3(0), activeSkill);
}

void Player::HitExplosive(const RaycastHit& hit) {
  if (GameObject* o = Tagged(hit, TNT::kTagId))
    if (TNT* t = Live(o->GetComponentInChildren<TNT>())) t->Explode(activeSkill);
}

void Player::HitCage(const RaycastHit& hit) {
  // The cage reads only the first argument; the ray's direction goes along.
  if (GameObject* o = Tagged(hit, Cage::kTagId))
    if (Cage* c = Live(o->GetComponent<Cage>())) c->RescueDragon(true, hit, AimDirection());
}

void Player::AdjustBeams() {
  GameObject* from = origin.get();
  if (!from) return;
  const Vec3 p = from->transform().position();
  const Vec3 e(p.x, -10.f, p.z + breathDistance);
  if (GameObject* parent = blastEffectsParent.get()) {
    parent->transform().SetPosition(p);
    // The unit direction read as Euler degrees: within about a degree of
    // unrotated, which is what the blast effects are laid out for.
    const Vec3 d = e - p;
    const float len = glm::length(d);
    parent->transform().SetEulerAngles(len > 1e-6f ? d / len : Vec3(0));
  }
  if (GameObject* s = startMark.get()) s->transform().SetPosition(p);
  if (GameObject* m = endMark.get()) m->transform().SetPosition(e);
}

void Player::DrawDebugRay(Vec3 from, Vec3 to, bool hit) {
  RenderWorld* rw = RenderWorld::Find(world());
  Camera* cam = rw ? rw->mainCamera() : nullptr;
  if (!cam) {
    log().Info("aim ray ({:.2f}, {:.2f}, {:.2f}) -> ({:.2f}, {:.2f}, {:.2f}){}", from.x, from.y, from.z, to.x, to.y,
               to.z, hit ? " hit" : "");
    return;
  }
  const Vec3 a = cam->WorldToScreenPoint(from);
  const Vec3 b = cam->WorldToScreenPoint(to);
  if (a.z <= 0 && b.z <= 0) return;  // wholly behind the camera
  Vec2 a2(a), b2(b);
  Vec2 n = b2 - a2;
  const float len = glm::length(n);
  if (len < 1e-3f) return;
  n = Vec2(-n.y, n.x) / len * 1.5f;
  const Vec2 quad[4] = {a2 - n, a2 + n, b2 + n, b2 - n};
  rw->overlay().SetTexture(nullptr);
  rw->overlay().AddConvexPolyFilled(quad, 4, hit ? Color32{255, 60, 40, 255} : Color32{255, 255, 255, 200});
}

}  // namespace wyrm::game
