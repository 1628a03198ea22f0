// SDKManager: initialises the social and analytics layers once per run and
// reports each level's start, completion and failure as progression events
// named "Level <display number>". Persists across scene loads.
#pragma once

#include <string>

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class SDKManager : public Behaviour {
  WYRM_BEHAVIOUR(SDKManager, Behaviour)

 public:
  /// The app's identifier at the social network (a build setting).
  static constexpr const char* kSocialAppId = "brambleworks.wyrm";
  static constexpr const char* kLocale = "en_US";

  static SDKManager* instance(World& world);

  void LevelStarted();
  void LevelComplete();
  void LevelFailed();

  /// "Level " and the current display number.
  std::string ProgressionName() const;

 protected:
  void Awake() override;

 private:
  void Send(int status);
};

}  // namespace wyrm::game
