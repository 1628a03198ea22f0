#include "game/utilities/death_sheet.h"

#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "game/core/dragon_links.h"
#include "game/enemies/enemy.h"

namespace wyrm::game {

void DeathSheet::Kill::Fields(FieldVisitor& v) {
  v.Field("enemy", enemy);
  v.Field("skill", skill, Skills::Fire);
}

void DeathSheet::Fields(FieldVisitor& v) {
  v.Field("kills", kills);
  v.Field("delay", delay, 1.f);
}

void DeathSheet::Start() {
  // With no dragon here, the bodies the teeth and sonic deaths throw fly
  // away from the camera, as they fly from the rig in a level.
  DragonLinks& links = Dragon(world());
  if (!links.cameraRigPosition)
    links.cameraRigPosition = [](World& w, Vec3& out) {
      Camera* cam = Camera::main(w);
      if (!cam) return false;
      out = cam->transform().position();
      return true;
    };
  for (size_t i = 0; i < kills.size(); ++i)
    if (!kills[i].enemy) log().Error("{}: DeathSheet.kills[{}].enemy: no soldier there; it is skipped", gameObject().path(), i);
  StartRoutine(KillRoutine());
}

Routine DeathSheet::KillRoutine() {
  co_await WaitSeconds(delay);
  for (const Kill& k : kills)
    if (Enemy* e = k.enemy.get()) e->Die(k.skill, false, Vec3(0));
}

}  // namespace wyrm::game
