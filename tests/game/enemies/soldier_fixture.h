// Soldiers from small templates (tests/fixtures/enemies/) on a flat nav
// mesh, with the dragon, the camera rig and the loop count as stand-ins
// behind the dragon links.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"
#include "game/core/dragon_links.h"
#include "game/core/route_links.h"
#include "game/enemies/agent_mover.h"
#include "game/enemies/archer_model_animator.h"
#include "game/enemies/arrow.h"
#include "game/enemies/enemy.h"
#include "game/enemies/knight_model_animator.h"
#include "game/enemies/register_enemies.h"
#include "game/enemies/sword.h"
#include "game/enemies/waypoint.h"
#include "tests/game/enemies/soldier_types.h"
#include "tests/support/test_world.h"

namespace wyrm::test {

// Lets soldiers fight a dragon that exists only as plain fields. The constructor fills the dragon
// links with lambdas that read those fields at each call, so a change made mid-test counts from
// the next query. Damage comes back the other way, as entries in `blows`. The lambdas hold the
// fixture's address, so it must stay where it was built.
struct SoldierWorld : TestWorld {
  /// `assets`: the small templates by default; AssetsDir() for the shipped soldiers.
  explicit SoldierWorld(std::filesystem::path assets = FixturesDir()) : TestWorld(RegisterSoldierTypes, std::move(assets)) {
    game::DragonLinks& d = game::Dragon(*world);
    d.position = [this](World&, Vec3& out) {
      // The position is written even when `hasDragon` is false; only the returned flag tells the
      // caller there is no dragon.
      out = dragonAt;
      return hasDragon;
    };
    d.takeDamage = [this](World&, int amount) {
      // Blows on a dead dragon are dropped, so Taken stops growing once `dragonDead` is set. A
      // test that replaces this link, as one timing the blows does, leaves `blows` empty.
      if (!dragonDead) blows.push_back(amount);
    };
    d.cameraRigPosition = [this](World&, Vec3& out) {
      out = rigAt;
      return true;
    };
    d.loopCount = [this](World&) { return loops; };
    Tweens::Of(*world);
  }

  GameObject& Make(const std::string& path, Transform* parent = nullptr) {
    auto made = world->Instantiate(path, parent);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    return **made;
  }
  /// The flat ground and a waypoint at `stop`; soldiers go under it.
  game::Waypoint& Stop(Vec3 stop = Vec3(0, 0, 0)) {
    // Each call adds another ground, so call this once per world.
    Make("enemies/ground.json");
    GameObject& o = world->CreateObject("Waypoint");
    o.transform().SetPosition(stop);
    return *o.AddComponent<game::Waypoint>();
  }
  game::Enemy& Soldier(const std::string& kind, Vec3 at, game::Waypoint* stop = nullptr) {
    // Without a stop the soldier is made with no parent. The enemies/ path suits the small
    // templates; tests on the shipped soldiers call Make with a templates/ path.
    GameObject& o = Make("enemies/" + kind + ".json", stop ? &stop->transform() : nullptr);
    o.transform().SetPosition(at);
    return *o.GetComponent<game::Enemy>();
  }
  int Taken() const {
    int sum = 0;
    // Blows of 2 and 3 give 5; no blows give 0.
    for (int b : blows) sum += b;
    return sum;
  }
  int Count(std::string_view line) const { return world->log().CountCaptured(line); }

  Vec3 dragonAt{0, 3, 0};
  Vec3 rigAt{0, 6, -14};
  bool hasDragon = true;
  bool dragonDead = false;
  int loops = 0;
  std::vector<int> blows;
};

}  // namespace wyrm::test
