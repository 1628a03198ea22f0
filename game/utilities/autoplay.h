// Autoplay: a test driver that plays the game by itself — it picks the
// level's elements, starts the run, kills each group at its waypoint through
// the enemies' own death entry, and after a won level presses next until it
// has won the levels asked for. Holding fire, it lets the soldiers win
// instead. It prints each arrival, each win and the dragon's fall. A
// World service with a frame hook, so it outlives the scene reloads.
#pragma once

#include <functional>

#include "engine/scene/system.h"
#include "engine/scene/world.h"

namespace wyrm::game {

class Autoplay final : public System {
 public:
  struct Settings {
    /// Levels to win before done() turns true.
    int levels = 1;
    /// Seconds from an arrival until its group is killed.
    float killDelay = 1.5f;
    /// Seconds from a win until the next level is asked for.
    float nextDelay = 1.f;
    /// Never attack: the run is done when the soldiers have killed the dragon.
    bool holdFire = false;
  };
  /// Makes the World's driver and hooks it into the frame.
  static Autoplay& Install(World& world, Settings settings);
  Autoplay(World& world, Settings settings);
  ~Autoplay() override;

  int order() const override { return 200; }
  void OnEndOfFrame(World& world) override;

  bool done() const { return _settings.holdFire ? _lost : _won >= _settings.levels; }
  bool lost() const { return _lost; }
  int won() const { return _won; }
  int arrivals() const { return _arrivals; }

 private:
  void OnLevelComplete(World& world);

  World& _world;
  Settings _settings;
  std::function<void(World&)> _previousLevelComplete;  // put back when done
  int _won = 0;
  int _arrivals = 0;
  bool _lost = false;
  // Per scene load: the LevelManager object handled, and the run's progress.
  uint64_t _scene = 0;
  double _sceneStart = 0;
  bool _started = false;
  int _seenWaypoint = 0;
  double _arrivedAt = 0;
  bool _killed = true;
  double _wonAt = -1;
  bool _nextAsked = false;
};

}  // namespace wyrm::game
