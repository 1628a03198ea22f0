// A small route for the encounter and travel tests: the route types, a
// stand-in chest that counts its openings, and the dragon made in code.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/spline/spline_path.h"
#include "engine/tween/tween.h"
#include "game/cameras/register_cameras.h"
#include "game/dragon/player.h"
#include "game/dragon/register_dragon.h"
#include "game/enemies/enemy.h"
#include "game/enemies/register_enemies.h"
#include "game/enemies/route.h"
#include "game/enemies/waypoint.h"
#include "tests/support/test_world.h"

namespace wyrm::test {

class ChestStandIn : public Behaviour {
  WYRM_BEHAVIOUR_NAMED(ChestStandIn, Behaviour, "Chest")
 public:
  static void Describe(TypeBuilder<ChestStandIn>& t) { t.Method("Action", &ChestStandIn::Action); }
  void Action() {
    ++opened;
    openedAt = time().time;
  }
  int opened = 0;
  // Stays -1 until the first Action; a later one overwrites it, so it holds the latest opening.
  double openedAt = -1;
};

inline void RegisterRouteTypes(TypeRegistry& r) {
  RegisterSplineTypes(r);
  RegisterAnimTypes(r);
  game::RegisterEnemiesTypes(r);
  game::RegisterDragonTypes(r);
  game::RegisterCamerasTypes(r);
  r.Add<ChestStandIn>();
}

/// The enemy's animator took the trigger "Stop" (its controller's "Stopped").
inline bool Stopped(game::Enemy& e) {
  static const AnimParam kStopped("Stopped");
  // An enemy with no animator counts as not stopped.
  Animator* a = e.animator.get();
  return a && a->IsInState(kStopped);
}

struct RouteWorld : TestWorld {
  RouteWorld() : TestWorld(RegisterRouteTypes) {
    world->log().SetCapture(true);
    game::RouteLinks& links = game::Links(*world);
    links.levelComplete = [this](World&) { ++levelCompletes; };
    links.elementsComplete = [this](World&) { ++elementsCompletes; };
    links.ui = [this](World&, game::RouteUi call) { ui.push_back(call); };
  }

  /// Instantiates a route template from tests/fixtures/ and lets Start run.
  GameObject& Load(const std::string& path) {
    auto made = world->Instantiate(path);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    Frames(1);
    return **made;
  }
  game::Player& MakeDragon(Vec3 at) {
    GameObject& o = world->CreateObject("Dragon");
    o.transform().SetPosition(at);
    // The position is already set when the Player is added, so its first frame runs at `at`.
    game::Player* p = o.AddComponent<game::Player>();
    Frames(1);
    return *p;
  }
  game::Waypoint& Stop(int i) {
    return *world->Find("Route/Stop " + std::to_string(i))->GetComponent<game::Waypoint>();
  }
  // Takes the first enemy in the stop's list, which must not be empty.
  game::Enemy& EnemyAt(int stop) { return *Stop(stop).enemies.front(); }
  int Count(std::string_view line) const { return world->log().CountCaptured(line); }
  int ShowButtons() const {
    int n = 0;
    // Each match adds 1: two ShowSkillButtons among three recorded calls give 2.
    for (game::RouteUi c : ui) n += c == game::RouteUi::ShowSkillButtons;
    return n;
  }

  int levelCompletes = 0;
  int elementsCompletes = 0;
  std::vector<game::RouteUi> ui;
};

}  // namespace wyrm::test
