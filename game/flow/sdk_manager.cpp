/*
 * Connects the game to the social and analytics services and sends level progress to the latter.
 * Awake initialises both for the registered manager, and the three level methods pass their status
 * through Send, which adds the level name. Either service may be absent.
 */
#include "game/flow/sdk_manager.h"

#include "engine/platform/analytics.h"
#include "engine/platform/social.h"
#include "engine/scene/world.h"
#include "game/core/singleton.h"
#include "game/flow/game_manager.h"

namespace wyrm::game {

SDKManager* SDKManager::instance(World& world) { return Instance<SDKManager>(world); }

void SDKManager::Awake() {
  // A manager that fails to register stops here, so it does not initialise the services a second
  // time.
  if (!RegisterSingleton(*this)) return;
  world().DontDestroyOnLoad(gameObject());
  if (Social* social = world().FindService<Social>()) {
    social->Init(kSocialAppId, kLocale);
  } else {
    log().Warn("SDKManager: no social layer; not initialised");
  }
  if (Analytics* analytics = world().FindService<Analytics>()) {
    if (Status s = analytics->Initialize(); !s) log().Error("SDKManager: analytics: {}", s.error());
  } else {
    log().Warn("SDKManager: no analytics layer; level events are not sent");
  }
}

std::string SDKManager::ProgressionName() const {
  GameManager* gm = InstanceFor<GameManager>(world(), "GameManager", "SDKManager.ProgressionName");
  // Without a GameManager the name becomes "Level 0" rather than failing.
  return "Level " + std::to_string(gm ? gm->levelNumberToDisplay : 0);
}

void SDKManager::Send(int status) {
  Analytics* analytics = world().FindService<Analytics>();
  // Silent on purpose of repetition: Awake has already warned about a missing analytics layer.
  if (!analytics) return;
  if (Status s = analytics->Progression(static_cast<ProgressionStatus>(status), ProgressionName(), "", -1); !s)
    log().Error("SDKManager: analytics: {}", s.error());
}

void SDKManager::LevelStarted() { Send(static_cast<int>(ProgressionStatus::Start)); }
void SDKManager::LevelComplete() { Send(static_cast<int>(ProgressionStatus::Complete)); }
void SDKManager::LevelFailed() { Send(static_cast<int>(ProgressionStatus::Fail)); }

}  // namespace wyrm::game
