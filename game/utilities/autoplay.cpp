#include "game/utilities/autoplay.h"

#include <string>
#include <utility>

#include "engine/scene/game_object.h"
#include "engine/ui/button.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/enemies/route.h"
#include "game/enemies/waypoint.h"
#include "game/flow/level_manager.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

Autoplay& Autoplay::Install(World& world, Settings settings) {
  Autoplay& a = world.AddService(std::make_unique<Autoplay>(world, settings));
  world.AddSystem(a);
  return a;
}

Autoplay::Autoplay(World& world, Settings settings) : _world(world), _settings(settings) {
  _previousLevelComplete = std::exchange(Links(world).levelComplete, [this](World& w) { OnLevelComplete(w); });
}

Autoplay::~Autoplay() {
  _world.RemoveSystem(*this);
  Links(_world).levelComplete = std::move(_previousLevelComplete);
}

void Autoplay::OnLevelComplete(World& w) {
  ++_won;
  _wonAt = w.time().time;
  LevelManager* lm = LevelManager::instance(w);
  w.log().Info("autoplay: level won ({} of {})", _won, _settings.levels);
  if (lm) lm->LevelComplete();
}

void Autoplay::OnEndOfFrame(World& w) {
  LevelManager* lm = LevelManager::instance(w);
  Player* player = Player::Instance(w);
  if (!lm || !player) return;
  // A new load of the game scene starts a new run.
  uint64_t scene = (uint64_t(lm->handle().index) << 32) | lm->handle().generation;
  if (scene != _scene) {
    _scene = scene;
    _started = false;
    _seenWaypoint = 0;
    _killed = true;
    _wonAt = -1;
    _nextAsked = false;
    _sceneStart = w.time().time;
  }
  const double now = w.time().time;

  if (!_started) {
    // The slot count is known 0.2 s into the element phase and the level's
    // route 1 s in; a player takes longer than that to pick.
    if (!lm->elementsState || now < _sceneStart + 1.5 || CurrentWaypoints(w).empty()) return;
    std::string names;
    for (int i = 0; i < lm->elementCount; ++i) {
      Skills s = static_cast<Skills>(i % kSkillCount);
      lm->AddToSkills(s);
      player->FillSkillSlots();
      names += (i ? ", " : "") + std::string(SkillName(s));
    }
    w.log().Info("autoplay: picked {} element(s){}{}", lm->elementCount, names.empty() ? "" : ": ", names);
    _started = true;
    player->StartGameState();
    return;
  }

  if (player->dead() && !_lost) {
    _lost = true;
    w.log().Info("autoplay: the dragon fell at waypoint {} of {}", _seenWaypoint, player->totalWaypointNumber);
  }
  if (player->currentWaypointNumber > _seenWaypoint) {
    _seenWaypoint = player->currentWaypointNumber;
    ++_arrivals;
    _arrivedAt = now;
    _killed = false;
    w.log().Info("autoplay: arrived at waypoint {} of {}", _seenWaypoint, player->totalWaypointNumber);
  }
  if (!_killed && !_settings.holdFire && now >= _arrivedAt + _settings.killDelay) {
    _killed = true;
    std::span<const Ref<Waypoint>> route = CurrentWaypoints(w);
    int at = _seenWaypoint - 1;
    if (at >= 0 && at < static_cast<int>(route.size())) {
      if (Waypoint* wp = route[at].get()) {
        int killed = 0;
        for (const Ref<Enemy>& r : wp->enemies) {
          Enemy* e = r.get();
          if (!e || !e->alive) continue;
          e->Die(player->activeSkill, false, Vec3(0));
          ++killed;
        }
        w.log().Info("autoplay: killed {} enemies at waypoint {}", killed, _seenWaypoint);
      }
    }
  }
  if (_wonAt >= 0 && !_nextAsked && !done() && now >= _wonAt + _settings.nextDelay) {
    _nextAsked = true;
    // The player's way on: the success screen's next button.
    UIManager* ui = UIManager::instance(w);
    if (Button* next = ui ? ui->next.get() : nullptr; next && next->gameObject().activeInHierarchy()) {
      next->Click();
    } else {
      w.log().Warn("autoplay: no next button on screen; reloading through the level manager");
      lm->ReLoadScene();
    }
  }
}

}  // namespace wyrm::game
