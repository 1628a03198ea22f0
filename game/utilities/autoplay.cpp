#include "game/utilities/autoplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "game/cameras/camera_controller_fps.h"
#include "game/dragon/player.h"
#include "game/enemies/enemy.h"
#include "game/enemies/route.h"
#include "game/enemies/waypoint.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/props/cage.h"
#include "game/props/tnt.h"
#include "game/selection/egg_model.h"
#include "game/selection/elements.h"
#include "game/selection/gallery_arrows.h"
#include "game/selection/main_egg.h"
#include "game/ui/pause_menu.h"
#include "game/ui/skill_button.h"
#include "game/ui/ui_manager.h"

namespace wyrm::game {

namespace {

constexpr InputName kMouseX{"Mouse X"};
constexpr InputName kMouseY{"Mouse Y"};

// A player's pace: a look before the first touch, a beat between choices.
constexpr double kFirstLook = 1.5;
constexpr double kGalleryTurn = 1.6;
constexpr double kBetweenElements = 0.6;
constexpr double kReadResult = 1.2;
constexpr double kButtonAgain = 3.0;
// The mouth swap can hold a skill change for a second: ask again, a few times.
constexpr double kSkillRetry = 0.5;
constexpr int kSkillTries = 12;
// The look controller turns sideways only for a press older than this.
constexpr double kYawWaits = 0.25;
// Share of the aim error taken per frame, and the most degrees in a frame.
constexpr float kAimGain = 0.5f;
constexpr float kMaxTurn = 4.f;
// A barrel's blast lives 3 s; its kills are not the breath's.
constexpr double kBlastSeconds = 3.5;
constexpr float kDefaultBlastReach = 3.f;
// A page of a gallery slides in over a second.
constexpr double kPageTurn = 1.3;
// Someone new to the game: a slow hand on the view, a second to take hold.
constexpr float kClumsyAimGain = 0.12f;
constexpr float kClumsyMaxTurn = 1.2f;
constexpr double kClumsyHoldDelay = 1.0;
// How far a seed's taste bends the aim's ranking of soldiers, either way:
// enough to change the order, not enough to leave an attacker for a walker.
constexpr float kPullLeast = 0.75f;
constexpr float kPullMost = 1.35f;
// The share of barrels a seed's player thinks of shooting.
constexpr float kNoticeBarrel = 0.7f;
// A soldier behind something (a broken crate's planks, another soldier)
// still draws the aim, but far less than one in the open.
constexpr float kHiddenPull = 0.05f;
// Right on a target this long with nothing landing: look elsewhere a while.
constexpr double kStallSeconds = 1.5;
constexpr double kShunSeconds = 4.0;
constexpr float kOnAimDegrees = 3.f;
constexpr size_t kMostShunned = 16;

float DegreesBetween(Vec3 a, Vec3 b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-6f || lb < 1e-6f) return 180.f;
  return glm::degrees(std::acos(std::clamp(glm::dot(a / la, b / lb), -1.f, 1.f)));
}

Vec2 ScreenCentreOf(GameObject& o) {
  Vec2 c[4];
  o.GetComponent<RectTransform>()->GetScreenCorners(c);
  return (c[0] + c[2]) * 0.5f;
}

bool Shown(const GameObject* o) { return o && o->activeInHierarchy(); }
bool Shown(const Ref<GameObject>& o) { return Shown(o.get()); }

// The centre of what a ray has to hit: the collider's, else the object's.
Vec3 AimPoint(const Collider* c, const GameObject& fallback) {
  return c ? c->transform().TransformPoint(c->center) : fallback.transform().position();
}

float YawOf(Vec3 v) { return glm::degrees(std::atan2(v.x, v.z)); }
float PitchOf(Vec3 v) { return -glm::degrees(std::asin(std::clamp(v.y, -1.f, 1.f))); }

// The smallest axis reading m whose turn curve(m) * m covers `degrees`
// (monotonic: the curve is positive and rising).
float AxisFor(const Curve& curve, float degrees) {
  float lo = 0, hi = 8;
  for (int i = 0; i < 30; ++i) {
    float m = 0.5f * (lo + hi);
    (curve.Evaluate(m) * m < degrees ? lo : hi) = m;
  }
  return hi;
}

std::string KillList(const std::array<int, kSkillCount>& kills, int blast) {
  std::string s;
  for (int i = 0; i < kSkillCount; ++i)
    if (kills[i]) s += fmt::format("{}{} {}", s.empty() ? "" : ", ", SkillName(static_cast<Skills>(i)), kills[i]);
  if (blast) s += fmt::format("{}barrel {}", s.empty() ? "" : ", ", blast);
  return s.empty() ? "none" : s;
}

}  // namespace

Autoplay& Autoplay::Install(World& world, Settings settings) {
  Input* input = world.FindService<Input>();
  WYRM_ASSERT(input, "the bot needs the Input service");
  auto bot = std::make_unique<Autoplay>(world, settings);
  Autoplay& ref = *bot;
  input->SetSource(std::move(bot));
  return ref;
}

Autoplay::Autoplay(World& world, Settings settings)
    : _world(world), _settings(settings), _random(settings.seed ^ 0x5eedb07ull) {
  _steps.reserve(64);
  _shunned.reserve(kMostShunned);
  _eggs.reserve(16);
  _elements.reserve(16);
  _reports.reserve(std::max(settings.levels, 1) * 2);
}

bool Autoplay::done() const { return _settings.passive ? _restarted : _finished; }

int Autoplay::skillsUnlocked() const {
  return static_cast<int>(std::count(_skillSeen.begin(), _skillSeen.end(), true));
}

int Autoplay::skillsUsed() const {
  std::array<int, kSkillCount> kills{};
  for (const LevelReport& r : _reports)
    for (int i = 0; i < kSkillCount; ++i) kills[i] += r.kills[i];
  return static_cast<int>(std::count_if(kills.begin(), kills.end(), [](int k) { return k > 0; }));
}

std::string Autoplay::Summary() const {
  LevelReport t;
  for (const LevelReport& r : _reports) {
    t.seconds += r.seconds;
    t.shots += r.shots;
    t.rayHits += r.rayHits;
    for (int i = 0; i < kSkillCount; ++i) t.kills[i] += r.kills[i];
    t.blastKills += r.blastKills;
    t.captivesFreed += r.captivesFreed;
    t.barrelsShot += r.barrelsShot;
    t.damageTaken += r.damageTaken;
  }
  // What the gallery offered and no breath of the run killed with.
  std::string unused;
  for (int i = 0; i < kSkillCount; ++i)
    if (_skillSeen[static_cast<size_t>(i)] && !t.kills[static_cast<size_t>(i)])
      unused += fmt::format("{}{}", unused.empty() ? "" : ", ", SkillName(static_cast<Skills>(i)));
  return fmt::format(
      "autoplay: {} attempts, {} won, {} lost, {:.1f} s, {} shots, {} ray hits, kills {}, {} barrels shot, {} captives "
      "freed, {} damage taken, {} unlocked skills (unused: {}), {} of {} skills killed",
      _reports.size(), _won, _lost, t.seconds, t.shots, t.rayHits, KillList(t.kills, t.blastKills), t.barrelsShot,
      t.captivesFreed, t.damageTaken, skillsUnlocked(), unused.empty() ? "none" : unused, skillsUsed(), kSkillCount);
}

// ---- the finger ----

void Autoplay::Queue(int64_t inFrames, InputEvent e) { _steps.push_back({_frame + inFrames, e}); }

void Autoplay::Tap(Vec2 at) {
  Queue(0, InputEvent::Warp(at));
  Queue(0, InputEvent::Press(Control::MouseLeft));
  Queue(2, InputEvent::Release(Control::MouseLeft));
  _pointer = at;
}

void Autoplay::Drag(Vec2 from, Vec2 to, int frames) {
  Queue(0, InputEvent::Warp(from));
  Queue(0, InputEvent::Press(Control::MouseLeft));
  for (int k = 1; k <= frames; ++k) Queue(k, InputEvent::Move(glm::mix(from, to, float(k) / float(frames))));
  Queue(frames + 1, InputEvent::Release(Control::MouseLeft));
  _pointer = to;
}

void Autoplay::Hold(Vec2 at) {
  Queue(0, InputEvent::Warp(at));
  Queue(0, InputEvent::Press(Control::MouseLeft));
  _pointer = at;
  _held = true;
  _heldSince = _world.time().time;
  ++_current.shots;
}

void Autoplay::Lift() {
  if (!_held) return;
  Queue(0, InputEvent::Release(Control::MouseLeft));
  _held = false;
  _liftedAt = _world.time().time;
}

void Autoplay::Poll(float, std::vector<InputEvent>& out) {
  ++_frame;
  Observe(_world);
  if (!busy() && !Resume(_world)) Decide(_world);
  for (; _next < _steps.size() && _steps[_next].frame <= _frame; ++_next) out.push_back(_steps[_next].event);
  if (_next == _steps.size()) {
    _steps.clear();
    _next = 0;
  }
}

// A lost window focus brings up the pause panel; a player clicks Resume.
bool Autoplay::Resume(World& w) {
  PauseMenu* pause = _pause.get();
  if (!pause || !pause->paused()) return false;
  Lift();
  GameObject* panel = pause->panel.get();
  Transform* resume = panel ? panel->transform().Find("Card/Resume") : nullptr;
  if (!resume || !resume->gameObject().activeInHierarchy()) return true;
  const double now = w.time().unscaledTime;  // game time stands still while paused
  if (now < _resumeAgain) return true;
  Tap(ScreenCentreOf(resume->gameObject()));
  _resumeAgain = now + kButtonAgain;
  return true;
}

// ---- what the player sees ----

void Autoplay::NewAttempt(World& w) {
  Lift();
  _stage = Stage::Waiting;
  _sceneStart = w.time().time;
  _waitUntil = 0;
  _tries = 0;
  _eggTapped = false;
  _egg = {};
  _pageTurns = 0;
  _tracked.clear();
  // Another seed, another player: ties among elements and skills fall
  // another way, and so does how much each soldier draws the aim.
  for (float& t : _skillTaste) t = _random.Value();
  _barrels.clear();
  _cages.clear();
  _barrelSeen.clear();
  _barrelNoticed.clear();
  _cageSeen.clear();
  _propsTaken = false;
  _waypoint = 0;
  _switching = false;
  _targetKind = TargetKind::None;
  _targetEnemy = {};
  _aimed = {};
  _watched = {};
  _shunned.clear();
  _blastUntil = -1;
  _reported = false;
  _current = LevelReport{};
  _pause = w.FindObjectOfType<PauseMenu>(true);
  if (_retried) _restarted = true;
}

void Autoplay::Observe(World& w) {
  LevelManager* lm = LevelManager::instance(w);
  if (!lm) return;
  const uint64_t scene = (uint64_t(lm->handle().index) << 32) | lm->handle().generation;
  if (scene != _scene) {
    _scene = scene;
    NewAttempt(w);
  }
  const double now = w.time().time;
  Player* p = Player::Instance(w);
  if (!p) return;

  if (!_propsTaken && now >= _sceneStart + 1.2 && !CurrentWaypoints(w).empty()) {
    // Everything the level holds is placed by now; nothing is added later.
    _propsTaken = true;
    for (const Ref<Waypoint>& r : CurrentWaypoints(w))
      if (Waypoint* wp = r.get())
        for (const Ref<Enemy>& e : wp->enemies)
          if (e) _tracked.push_back({e, e->currentHitPoints, e->alive, -1, _random.Range(kPullLeast, kPullMost)});
    std::vector<TNT*> tnt;
    w.FindObjectsOfType(tnt);
    for (TNT* t : tnt) _barrels.emplace_back(*t);
    std::vector<Cage*> cages;
    w.FindObjectsOfType(cages);
    for (Cage* c : cages) _cages.emplace_back(*c);
    _barrelSeen.assign(_barrels.size(), 0);
    for (size_t i = 0; i < _barrels.size(); ++i) _barrelNoticed.push_back(_random.Value() < kNoticeBarrel);
    _cageSeen.assign(_cages.size(), 0);
  }

  for (size_t i = 0; i < _barrels.size(); ++i) {
    TNT* t = _barrels[i].get();
    if (_barrelSeen[i] || !t || !t->reacted()) continue;
    _barrelSeen[i] = 1;
    _blastUntil = now + kBlastSeconds;
    if (_held) ++_current.barrelsShot;
  }
  for (size_t i = 0; i < _cages.size(); ++i) {
    Cage* c = _cages[i].get();
    if (_cageSeen[i] || !c || !c->rescued()) continue;
    _cageSeen[i] = 1;
    ++_current.captivesFreed;
  }
  const bool blast = now < _blastUntil;
  for (Tracked& t : _tracked) {
    Enemy* e = t.enemy.get();
    if (!e) continue;
    if (e->currentHitPoints < t.hitPoints) {
      t.hitAt = now;
      if (_held && !blast) _current.rayHits += t.hitPoints - e->currentHitPoints;
    }
    t.hitPoints = e->currentHitPoints;
    if (t.alive && !e->alive) {
      if (blast)
        ++_current.blastKills;
      else
        ++_current.kills[static_cast<size_t>(p->activeSkill) % kSkillCount];
    }
    t.alive = e->alive;
  }
  if (_current.rayHits >= 3 && !std::exchange(_shownFight, true)) _moment = "fight";

  if (p->currentWaypointNumber > _waypoint) {
    _waypoint = p->currentWaypointNumber;
    ++_arrivals;
    w.log().Info("autoplay: arrived at waypoint {} of {}", _waypoint, p->totalWaypointNumber);
    // A new group: the least used of the level's skills.
    _switchTo = WantedSkill(w);
    _switching = _switchTo != p->activeSkill;
    _tries = 0;
    ++_skillPicks[static_cast<size_t>(_switchTo) % kSkillCount];
  }
  if (lm->gameState || p->dead()) _current.damageTaken = std::max(0, p->totalHitPoints - p->currentHitPoints);

  UIManager* ui = UIManager::instance(w);
  if (!_reported && ui && (Shown(ui->failScreen) || Shown(ui->successScreen))) {
    Report(w, Shown(ui->successScreen));
    Lift();
    _stage = Stage::Result;
    _resultAt = now;
    _waitUntil = 0;
  }
}

void Autoplay::Report(World& w, bool won) {
  _reported = true;
  _current.won = won;
  _current.seconds = w.time().time - _sceneStart;
  (won ? _won : _lost) += 1;
  const Player* p = Player::Instance(w);
  _lostWith = !won && p ? static_cast<int>(p->activeSkill) : -1;
  _reports.push_back(_current);
  const LevelReport& r = _current;
  w.log().Info(
      "autoplay: level {} (build {}) {} in {:.1f} s: {} shots, {} ray hits, kills {}, {} barrels shot, {} captives "
      "freed, {} damage taken",
      r.number, r.buildIndex, won ? "won" : "lost", r.seconds, r.shots, r.rayHits, KillList(r.kills, r.blastKills),
      r.barrelsShot, r.captivesFreed, r.damageTaken);
}

// ---- what the player does ----

void Autoplay::Decide(World& w) {
  LevelManager* lm = LevelManager::instance(w);
  if (!lm || !Player::Instance(w)) return;
  switch (_stage) {
    case Stage::Waiting:
      if (lm->elementsState && w.time().time >= _sceneStart + kFirstLook && !CurrentWaypoints(w).empty()) {
        // What the level bar says, read before a win moves it on.
        if (GameManager* gm = GameManager::instance(w)) _current.number = gm->levelNumberToDisplay + 1;
        _current.buildIndex = lm->buildIndex();
        _stage = Stage::Egg;
      }
      return;
    case Stage::Egg:
    case Stage::Elements:
      Select(w);
      return;
    case Stage::Fight:
      Fight(w);
      return;
    case Stage::Result:
      Result(w);
      return;
  }
}

void Autoplay::Select(World& w) {
  LevelManager* lm = LevelManager::instance(w);
  Camera* cam = Camera::main(w);
  const double now = w.time().time;
  if (!cam || now < _waitUntil) return;
  const Vec2 screen = w.FindService<Input>()->screenSize();
  // A page button shown over an item takes the press meant for it: such an
  // item counts as off the page, and that button brings it in.
  const GalleryArrows* arrows = w.FindObjectOfType<GalleryArrows>();
  auto underButton = [&](Vec2 p) {
    if (!arrows) return false;
    for (const Ref<GameObject>* b : {&arrows->eggNext, &arrows->eggBack, &arrows->elementNext, &arrows->elementBack}) {
      if (!Shown(*b)) continue;
      Vec2 c[4];
      b->get()->GetComponent<RectTransform>()->GetScreenCorners(c);
      const Vec2 lo = glm::min(c[0], c[2]), hi = glm::max(c[0], c[2]);
      if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) return true;
    }
    return false;
  };
  auto onScreen = [&](Vec3 at, Vec2& out) {
    Vec3 s = cam->WorldToScreenPoint(at);
    out = Vec2(s.x, s.y);
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= screen.x && s.y <= screen.y && !underButton(out);
  };
  if (_stage == Stage::Egg) {
    std::vector<EggModel*>& eggs = _eggs;
    eggs.clear();
    w.FindObjectsOfType(eggs);
    const bool chosen = std::any_of(eggs.begin(), eggs.end(), [](EggModel* e) { return e->complete; });
    if (chosen) {
      _stage = Stage::Elements;
      return;
    }
    std::erase_if(eggs, [](EggModel* e) { return !e->interactable; });
    if (eggs.empty()) return;
    // Chosen once; a page turn to reach it does not change the mind.
    EggModel* egg = _egg.get();
    if (!egg || std::find(eggs.begin(), eggs.end(), egg) == eggs.end()) {
      egg = eggs[static_cast<size_t>(_random.Range(0, static_cast<int>(eggs.size())))];
      _egg = Ref<EggModel>(*egg);
    }
    Vec2 at;
    if (!onScreen(egg->transform().position(), at)) {
      // Off the page: turn to it with the gallery's button, as a player would.
      if (TapPageTowards(w, true, at.x)) _waitUntil = now + kPageTurn;
      return;
    }
    Tap(at);
    _waitUntil = now + kGalleryTurn;
    return;
  }
  if (static_cast<int>(lm->pickedSkills.size()) >= lm->elementCount && lm->elementCount > 0) {
    _stage = Stage::Fight;
    return;
  }
  std::vector<Elements*>& shown = _elements;
  shown.clear();
  w.FindObjectsOfType(shown);
  for (Elements* e : shown)
    if (e->interactable) _skillSeen[static_cast<size_t>(e->skill) % kSkillCount] = true;
  // The least picked of the row, on this page or (`anyPage`) the other; the
  // one on screen first among equals, so a page turns only for a need.
  Vec2 from{0};
  bool pickOn = false;
  auto leastPicked = [&](bool anyPage) {
    Elements* pick = nullptr;
    pickOn = false;
    for (Elements* e : shown) {
      Vec2 at;
      const bool on = onScreen(e->transform().position(), at);
      if (!e->interactable || e->active || (!on && !anyPage)) continue;
      const int picks = Picks(e->skill);
      const int best = pick ? Picks(pick->skill) : 0;
      if (!pick || picks < best || (picks == best && on && !pickOn) ||
          (picks == best && on == pickOn && Prefers(e->skill, pick->skill))) {
        pick = e;
        from = at;
        pickOn = on;
      }
    }
    return pick;
  };
  Elements* pick = leastPicked(true);
  // Two turns with nothing dragged: what it wants is on neither page.
  if (pick && !pickOn) {
    if (_pageTurns < 2 && TapPageTowards(w, false, from.x)) {
      ++_pageTurns;
      _waitUntil = now + kPageTurn;
      return;
    }
    pick = leastPicked(false);  // no button to turn the page: the best in view
  }
  if (!pick) return;
  // Towards the egg, as a finger would carry it; the release anywhere chooses.
  Vec2 to = screen * Vec2(0.5f, 0.55f);
  if (MainEgg* egg = MainEgg::Instance(w); egg && egg->finalEggTransform)
    onScreen(egg->finalEggTransform->transform().position(), to);
  Drag(from, to, 10);
  _pageTurns = 0;
  if (!std::exchange(_shownGallery, true)) _moment = "gallery";
  ++_skillPicks[static_cast<size_t>(pick->skill) % kSkillCount];
  _waitUntil = now + kBetweenElements;
}

bool Autoplay::TapPageTowards(World& w, bool eggRow, float x) {
  GalleryArrows* arrows = w.FindObjectOfType<GalleryArrows>();
  if (!arrows) return false;
  // A place beyond the right edge comes in with next; beyond the left, back.
  const bool next = x > w.FindService<Input>()->screenSize().x * 0.5f;
  const Ref<GameObject>& b = eggRow ? (next ? arrows->eggNext : arrows->eggBack)
                                    : (next ? arrows->elementNext : arrows->elementBack);
  if (!Shown(b)) return false;
  Tap(ScreenCentreOf(*b.get()));
  w.log().Info("autoplay: turned the {} gallery {} with its button", eggRow ? "egg" : "element", next ? "on" : "back");
  return true;
}

Skills Autoplay::WantedSkill(World& w) const {
  LevelManager* lm = LevelManager::instance(w);
  Player* p = Player::Instance(w);
  Skills best = p ? p->activeSkill : Skills::Fire;
  if (!lm) return best;
  int fewest = Picks(best);
  for (Skills s : lm->pickedSkills)
    if (int n = Picks(s); n < fewest || (n == fewest && Prefers(s, best))) {
      best = s;
      fewest = n;
    }
  return best;
}

int Autoplay::Picks(Skills s) const {
  const int i = static_cast<int>(s) % kSkillCount;
  return _skillPicks[static_cast<size_t>(i)] + (i == _lostWith ? 1 << 20 : 0);
}

bool Autoplay::Prefers(Skills a, Skills b) const {
  return _skillTaste[static_cast<size_t>(a) % kSkillCount] < _skillTaste[static_cast<size_t>(b) % kSkillCount];
}

bool Autoplay::TapSkillButton(World& w, Skills skill) {
  UIManager* ui = UIManager::instance(w);
  if (!ui) return false;
  for (const Ref<SkillButton>& r : ui->skillButtons) {
    SkillButton* b = r.get();
    if (!b || !b->active || b->selectedSkill != skill || !b->gameObject().activeInHierarchy()) continue;
    Tap(ScreenCentreOf(b->gameObject()));
    return true;
  }
  return false;
}

void Autoplay::Fight(World& w) {
  Player* p = Player::Instance(w);
  const double now = w.time().time;
  CameraControllerFPS* look = p->cameraControllerFPS.get();
  const bool ready = !_settings.passive && p->skillUseEnabled() && p->fpsState && !p->inTransition && !p->dead() &&
                     look && look->isActiveAndEnabled() && Camera::main(w);
  if (!ready) {
    Lift();
    return;
  }
  if (_switching) {
    if (_held) {
      Lift();
      return;
    }
    if (p->activeSkill == _switchTo) {
      _switching = false;
      if (_tries > 0) w.log().Info("autoplay: switched to {} with its button", SkillName(_switchTo));
    } else if (now >= _waitUntil) {
      // A press during the mouth swap does nothing: look again, press again.
      if (++_tries > kSkillTries || !TapSkillButton(w, _switchTo)) {
        w.log().Warn("autoplay: the {} button did not answer; fighting on with {}", SkillName(_switchTo),
                     SkillName(p->activeSkill));
        _switching = false;
      }
      _waitUntil = now + kSkillRetry;
      return;
    } else {
      return;
    }
  }
  Vec3 point;
  if (!PickTarget(w, point)) {
    Lift();
    return;
  }
  const Vec2 screen = w.FindService<Input>()->screenSize();
  if (!_held) {
    if (_settings.clumsy && now < _liftedAt + kClumsyHoldDelay) return;
    Hold(screen * Vec2(0.5f, 0.5f));
    return;
  }
  WatchForStall(w, point);
  AimAt(w, point);
}

bool Autoplay::PickTarget(World& w, Vec3& point) {
  Player* p = Player::Instance(w);
  std::span<const Ref<Waypoint>> route = CurrentWaypoints(w);
  const int index = p->currentWaypointNumber - 1;
  if (index < 0 || index >= static_cast<int>(route.size()) || !route[static_cast<size_t>(index)]) return false;
  Waypoint& wp = *route[static_cast<size_t>(index)].get();
  const Vec3 origin = p->rayOrigin;
  const Vec3 ahead = p->AimDirection();
  const double now = w.time().time;
  auto living = [](Enemy* e) {
    return e && e->alive && e->gameObject().activeInHierarchy() && (!e->mainCollider || e->mainCollider->enabled());
  };

  // A barrel with soldiers beside it, unless the breath would only put it out.
  if (p->activeSkill != Skills::Ice && p->activeSkill != Skills::StoneGaze) {
    for (size_t i = 0; i < _barrels.size(); ++i) {
      TNT* t = _barrels[i].get();
      if (!_barrelNoticed[i] || !t || t->reacted() || !t->gameObject().activeInHierarchy()) continue;
      const Collider* c = t->mainCollider.get();
      const Vec3 at = AimPoint(c, t->gameObject());
      float reach = kDefaultBlastReach;
      if (auto* s = dynamic_cast<const SphereCollider*>(t->sphereCollider.get()))
        reach = s->radius * s->transform().lossyScale().x;
      if (glm::distance(at, origin) > p->breathDistance || Shunned(t->gameObject(), now)) continue;
      const bool nearSoldier = std::any_of(wp.enemies.begin(), wp.enemies.end(), [&](const Ref<Enemy>& e) {
        return living(e.get()) && glm::distance(e->transform().position(), at) < reach;
      });
      if (!nearSoldier || !Sees(w, at, t->gameObject())) continue;
      _targetKind = TargetKind::Barrel;
      _aimed = Ref<GameObject>(t->gameObject());
      point = at;
      return true;
    }
  }
  // A captive in reach and in front.
  for (const Ref<Cage>& r : _cages) {
    Cage* c = r.get();
    if (!c || c->rescued() || !c->gameObject().activeInHierarchy()) continue;
    const Vec3 at = AimPoint(c->mainCollider.get(), c->gameObject());
    const Vec3 d = at - origin;
    const float len = glm::length(d);
    if (len > p->breathDistance * 0.9f || len < 0.01f || glm::dot(d / len, ahead) < 0.35f) continue;
    if (Shunned(c->gameObject(), now) || !Sees(w, at, c->gameObject())) continue;
    _targetKind = TargetKind::Cage;
    _aimed = Ref<GameObject>(c->gameObject());
    point = at;
    return true;
  }
  // A hit soldier shrugs off the next ones for its cool-down, so the breath
  // sweeps on to the next: the most dangerous for its hit points left, the
  // attackers before those still walking, the nearest turn first; one the
  // breath cannot reach or the ray cannot see only when nothing else is.
  Enemy* target = nullptr;
  float best = 0;
  for (const Tracked& t : _tracked) {
    Enemy* e = t.enemy.get();
    if (!living(e) || e->waypoint.get() != &wp) continue;
    const Vec3 at = AimPoint(e->mainCollider.get(), e->gameObject());
    const Vec3 to = at - origin;
    const float len = glm::length(to);
    if (len < 0.01f) continue;
    const float angle = DegreesBetween(to, ahead);
    const bool ready = now >= t.hitAt + e->cooldownTime - 0.1;
    float score = static_cast<float>(std::max(e->dmg, 1)) * (e->attackState() ? 2.f : 1.f) /
                  static_cast<float>(std::max(e->currentHitPoints, 1)) / (1.f + angle / 15.f);
    if (!ready) score *= 0.1f;
    if (e == _targetEnemy.get()) score *= 1.5f;
    if (len > p->breathDistance || Shunned(e->gameObject(), now) || !Sees(w, at, e->gameObject()))
      score *= kHiddenPull;
    score *= t.pull;
    if (!target || score > best) {
      target = e;
      best = score;
    }
  }
  if (!target) {
    _targetKind = TargetKind::None;
    return false;
  }
  _targetKind = TargetKind::Soldier;
  _targetEnemy = Ref<Enemy>(*target);
  _aimed = Ref<GameObject>(target->gameObject());
  point = AimPoint(target->mainCollider.get(), target->gameObject());
  return true;
}

bool Autoplay::Sees(World& w, Vec3 point, const GameObject& target) const {
  Player* p = Player::Instance(w);
  PhysicsWorld* physics = PhysicsWorld::Find(w);
  if (!p || !physics) return true;  // nothing to look through: take it as seen
  const Vec3 to = point - p->rayOrigin;
  const float len = glm::length(to);
  if (len < 0.01f) return true;
  RaycastHit hit;
  if (!physics->Raycast(p->rayOrigin, to / len, hit, p->breathDistance, Player::kAimLayerMask)) return false;
  const GameObject* o = hit.object();
  // A barrel's tag is on the object that holds its charge.
  return o && (o == &target || target.transform().IsChildOf(o->transform()));
}

bool Autoplay::Shunned(const GameObject& target, double now) const {
  return std::any_of(_shunned.begin(), _shunned.end(),
                     [&](const Shun& s) { return s.until > now && s.target.get() == &target; });
}

void Autoplay::WatchForStall(World& w, Vec3 point) {
  Player* p = Player::Instance(w);
  GameObject* aimed = _aimed.get();
  const double now = w.time().time;
  const int landed = _current.rayHits + _current.barrelsShot + _current.captivesFreed;
  const bool onAim = DegreesBetween(point - p->rayOrigin, p->AimDirection()) <= kOnAimDegrees;
  if (!aimed || aimed != _watched.get() || landed != _landed || !onAim) {
    _watched = _aimed;
    _watchedSince = now;
    _landed = landed;
    return;
  }
  if (now - _watchedSince < kStallSeconds) return;
  std::erase_if(_shunned, [&](const Shun& s) { return s.until <= now || !s.target.get(); });
  if (_shunned.size() < kMostShunned) _shunned.push_back({_watched, now + kShunSeconds});
  w.log().Info("autoplay: {} s on '{}' and nothing landed; aiming elsewhere", kStallSeconds, aimed->name());
  _watched = {};
}

void Autoplay::AimAt(World& w, Vec3 point) {
  Player* p = Player::Instance(w);
  const CameraControllerFPS& look = *p->cameraControllerFPS.get();
  Input& in = *w.FindService<Input>();
  const Vec3 to = point - p->rayOrigin;
  if (glm::length(to) < 0.01f) return;
  const Vec3 d = glm::normalize(to);
  const Vec3 f = p->AimDirection();
  float yaw = YawOf(d) - YawOf(f);
  yaw -= 360.f * std::round(yaw / 360.f);
  const float pitch = PitchOf(d) - PitchOf(f);
  // Sideways turns wait for an older press; tilt at once.
  if (w.time().time - _heldSince < kYawWaits) yaw = 0;
  const float gain = _settings.clumsy ? kClumsyAimGain : kAimGain;
  const float most = _settings.clumsy ? kClumsyMaxTurn : kMaxTurn;
  Vec2 turn = Vec2(yaw, -pitch) * gain;
  const float degrees = glm::length(turn);
  if (degrees < 0.02f) return;
  if (degrees > most) turn *= most / degrees;
  const float m = AxisFor(look.mouseSensitivityCurve, std::min(degrees, most));
  Vec2 axis = turn / glm::length(turn) * m;
  if (look.invertY) axis.y = -axis.y;
  const float sx = in.AxisPerPixel(kMouseX), sy = in.AxisPerPixel(kMouseY);
  if (sx <= 0 || sy <= 0) return;
  const Vec2 screen = in.screenSize();
  const Vec2 next = _pointer + Vec2(axis.x / sx, axis.y / sy);
  // A finger at the edge lifts and takes hold again further back.
  if (next.x < screen.x * 0.1f || next.x > screen.x * 0.9f || next.y < screen.y * 0.3f || next.y > screen.y * 0.75f) {
    Lift();
    return;
  }
  Queue(0, InputEvent::Move(next));
  _pointer = next;
}

void Autoplay::Result(World& w) {
  UIManager* ui = UIManager::instance(w);
  const double now = w.time().time;
  if (!ui || now < _resultAt + kReadResult || now < _waitUntil) return;
  const bool won = Shown(ui->successScreen);
  Button* b = won ? ui->next.get() : ui->retry.get();
  // The reward cards and the board may still be on their way in.
  if (!b || !b->interactable || !b->gameObject().activeInHierarchy()) return;
  if (won && !std::exchange(_shownSuccess, true)) _moment = "success";
  if (won && _won >= _settings.levels) {
    _finished = true;  // the last win, seen through to its button
    return;
  }
  if (!won && _settings.passive && _retried) return;
  Tap(ScreenCentreOf(b->gameObject()));
  if (!won) _retried = true;
  _waitUntil = now + kButtonAgain;
}

}  // namespace wyrm::game
