// Autoplay: a bot that plays the game the way a player does. It is the
// input's source: every frame it looks at the world (which screen is up,
// where the eggs, elements, soldiers, barrels and cages are on screen) and
// answers with pointer presses, moves and releases at screen positions,
// nothing else. It picks an egg and drags elements into it, drags the view
// onto each target and holds to breathe until it falls, changes skills with
// the skill buttons (the least used one first, so a long run uses them all
// and a newly unlocked one at once), pages the galleries with their buttons
// to reach what is off screen, shoots barrels that soldiers stand by and
// cages with captives, clicks Resume when the pause panel comes up, and taps
// next after a win and retry after a loss. A recording of its run replays
// like any player's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/scene/ref.h"
#include "engine/scene/world.h"
#include "game/core/enums.h"

namespace wyrm::game {

class EggModel;
class Enemy;
class TNT;
class Cage;
class PauseMenu;
class EggModel;
class Elements;

class Autoplay final : public InputSource {
 public:
  struct Settings {
    /// Levels to win; done() once the last one's next button is up.
    int levels = 1;
    /// Pick the egg and elements, then never fire: done once the soldiers
    /// have won and retry has brought the level back.
    bool passive = false;
    /// The bot's own choices (its egg, the order of equally used elements
    /// and skills, how much each soldier draws its aim, which barrels it
    /// notices); never the World's numbers, which the game's logic draws from.
    uint64_t seed = 1;
    /// Plays like someone new to the game: turns the view slowly and takes
    /// a second before every new hold.
    bool clumsy = false;
  };
  /// What one attempt at a level came to.
  struct LevelReport {
    int number = 0;      ///< as the level bar shows it
    int buildIndex = -1;
    bool won = false;
    double seconds = 0;  ///< game time from the scene's load to the result
    int shots = 0;       ///< presses held to breathe
    int rayHits = 0;     ///< soldiers' hit points taken while breathing
    std::array<int, kSkillCount> kills{};
    int blastKills = 0;  ///< soldiers a barrel's blast took
    int captivesFreed = 0;
    int barrelsShot = 0;
    int damageTaken = 0;
  };

  /// Makes the bot the World's input source (an Input service must exist)
  /// and returns it; the Input owns it.
  static Autoplay& Install(World& world, Settings settings);
  Autoplay(World& world, Settings settings);

  void Poll(float realDelta, std::vector<InputEvent>& out) override;

  bool done() const;
  int won() const { return _won; }
  int lost() const { return _lost; }
  int arrivals() const { return _arrivals; }
  const std::vector<LevelReport>& reports() const { return _reports; }
  /// Skills that killed at least one soldier in the run.
  int skillsUsed() const;
  /// Skills whose elements the gallery offered in the run.
  int skillsUnlocked() const;
  /// The run's totals, one line.
  std::string Summary() const;
  /// The moments to show someone, each once in a run: "gallery" (the first
  /// element dragged), "fight" (a level's third ray hit), "success" (next
  /// about to be tapped). Null when none came since the last call.
  const char* TakeMoment() { return std::exchange(_moment, nullptr); }

 private:
  enum class Stage { Waiting, Egg, Elements, Fight, Result };
  struct Step {
    int64_t frame;
    InputEvent event;
  };
  struct Tracked {
    Ref<Enemy> enemy;
    int hitPoints = 0;
    bool alive = true;
    double hitAt = -1;  // game time of the last hit it took
    float pull = 1;     // the bot's own taste for aiming at it, drawn once
  };
  enum class TargetKind { None, Soldier, Barrel, Cage };

  void NewAttempt(World& w);
  void Observe(World& w);
  void Decide(World& w);
  void Select(World& w);
  /// Taps Resume while the pause panel is up; true while paused.
  bool Resume(World& w);
  void Fight(World& w);
  void Result(World& w);
  void Report(World& w, bool won);

  // The finger: queued gestures, and the held aim.
  bool busy() const { return _next < _steps.size(); }
  void Queue(int64_t inFrames, InputEvent e);
  void Tap(Vec2 at);
  void Drag(Vec2 from, Vec2 to, int frames);
  void Hold(Vec2 at);
  void Lift();
  void AimAt(World& w, Vec3 point);
  /// The target to breathe on and the point to aim at; `_aimed` is set to it.
  bool PickTarget(World& w, Vec3& point);
  /// The breath's ray from where it starts towards `point` meets `target`
  /// (or, for a barrel, the tagged object holding it) before anything else.
  bool Sees(World& w, Vec3 point, const GameObject& target) const;
  bool Shunned(const GameObject& target, double now) const;
  /// A hold right on one target that lands nothing for a while: that target
  /// is left alone for a time and the aim goes elsewhere, as a player would.
  void WatchForStall(World& w, Vec3 point);
  Skills WantedSkill(World& w) const;
  /// Of two skills used as often, the one this attempt's taste prefers.
  bool Prefers(Skills a, Skills b) const;
  /// How often a skill was chosen, counting the one the last attempt was
  /// lost with as chosen without end: a player's retry tries another.
  int Picks(Skills s) const;
  /// Taps the page button that brings a row's place at screen x `x` into
  /// view; false when no such button is up.
  bool TapPageTowards(World& w, bool eggRow, float x);
  bool TapSkillButton(World& w, Skills skill);

  World& _world;
  Settings _settings;
  Random _random;
  std::vector<Step> _steps;
  size_t _next = 0;
  int64_t _frame = 0;
  Vec2 _pointer{0};
  bool _held = false;
  double _heldSince = 0;
  double _liftedAt = -1e9;

  // Per attempt (one load of the game scene).
  uint64_t _scene = 0;
  Stage _stage = Stage::Waiting;
  Ref<PauseMenu> _pause;
  double _resumeAgain = 0;
  double _sceneStart = 0;
  double _waitUntil = 0;
  int _tries = 0;
  bool _eggTapped = false;
  Ref<EggModel> _egg;
  int _pageTurns = 0;  // since the last element dragged
  std::vector<Tracked> _tracked;
  std::array<float, kSkillCount> _skillTaste{};
  std::vector<Ref<TNT>> _barrels;
  std::vector<Ref<Cage>> _cages;
  bool _propsTaken = false;
  std::vector<uint8_t> _barrelSeen, _cageSeen;
  std::vector<uint8_t> _barrelNoticed;  // a player does not see every barrel
  // What Select looks at each frame; kept so a look does not allocate.
  std::vector<EggModel*> _eggs;
  std::vector<Elements*> _elements;
  int _waypoint = 0;
  Skills _switchTo = Skills::Fire;
  bool _switching = false;
  TargetKind _targetKind = TargetKind::None;
  Ref<Enemy> _targetEnemy;
  Ref<GameObject> _aimed;    // what PickTarget chose last
  Ref<GameObject> _watched;  // what the stall watch times
  double _watchedSince = 0;  // on aim since, with nothing landed
  int _landed = 0;           // ray hits, barrels and captives when the watch began
  struct Shun {
    Ref<GameObject> target;
    double until = 0;
  };
  std::vector<Shun> _shunned;
  double _blastUntil = -1;
  bool _reported = false;
  double _resultAt = 0;
  LevelReport _current;

  // The run.
  std::vector<LevelReport> _reports;
  std::array<int, kSkillCount> _skillPicks{};
  std::array<bool, kSkillCount> _skillSeen{};
  int _lostWith = -1;  // the skill in hand when the last attempt was lost
  int _won = 0;
  int _lost = 0;
  int _arrivals = 0;
  bool _retried = false;
  bool _restarted = false;
  bool _finished = false;
  const char* _moment = nullptr;
  bool _shownGallery = false, _shownFight = false, _shownSuccess = false;
};

}  // namespace wyrm::game
