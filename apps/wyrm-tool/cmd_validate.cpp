// wyrm-tool validate: every scene of the build list and every template
// loads in a headless World with all the game's types and starts without
// an error, and each scene passes the checks in kSceneChecks (add a row to
// check more); the input file parses.
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "apps/wyrm-tool/args.h"
#include "apps/wyrm-tool/tool.h"
#include "apps/wyrm/game_app.h"
#include "engine/audio/audio.h"
#include "engine/input/input_config.h"
#include "engine/scene/world.h"
#include "game/flow/level.h"
#include "game/flow/level_check.h"
#include "game/flow/level_manager.h"
#include "game/leaderboard/leaderboard.h"
#include "game/register.h"
#include "game/ui/cards_manager.h"

namespace wyrm::tool {

std::vector<std::string> CheckRoutes(World& world);    // cmd_validate_routes.cpp
std::vector<std::string> CheckSoldiers(World& world);  // cmd_validate_soldiers.cpp
std::vector<std::string> CheckDragon(World& world);    // cmd_validate_dragon.cpp
std::vector<std::string> CheckProps(World& world);     // cmd_validate_props.cpp

namespace {

int RunValidate(std::span<const std::string_view> args, Io& io);

const Command kValidate{"validate", "validate [--assets DIR] [--verbose]",
                        "load every scene and template headless and check the game's data", &RunValidate};
WYRM_TOOL_COMMAND(kValidate);

struct SceneUnderTest {
  World& world;
  std::string file;
  int buildIndex;
};
using Problems = std::vector<std::string>;

// Checks run on every scene of the build list once it has started.
struct SceneCheck {
  const char* name;
  void (*run)(SceneUnderTest& scene, Problems& out);
};

void CheckLevels(SceneUnderTest& s, Problems& out) {
  std::vector<game::Levels*> lists;
  s.world.FindObjectsOfType(lists, true);
  for (game::Levels* l : lists)
    for (std::string& p : game::CheckLevelList(s.world, *l)) out.push_back(std::move(p));
  // A scene that plays levels must have its list.
  std::vector<game::LevelManager*> managers;
  s.world.FindObjectsOfType(managers, true);
  if (!managers.empty() && lists.empty()) out.push_back("the scene has a LevelManager but no Levels list");
}

void CheckRouteData(SceneUnderTest& s, Problems& out) {
  for (std::string& p : CheckRoutes(s.world)) out.push_back(std::move(p));
}

void CheckSoldierData(SceneUnderTest& s, Problems& out) {
  for (std::string& p : CheckSoldiers(s.world)) out.push_back(std::move(p));
}

void CheckDragonData(SceneUnderTest& s, Problems& out) {
  for (std::string& p : CheckDragon(s.world)) out.push_back(std::move(p));
}

void CheckPropData(SceneUnderTest& s, Problems& out) {
  for (std::string& p : CheckProps(s.world)) out.push_back(std::move(p));
}

// Every pick of a leaderboard assumes names in each region and flags.
void CheckLeaderboards(SceneUnderTest& s, Problems& out) {
  std::vector<game::Leaderboard*> boards;
  s.world.FindObjectsOfType(boards, true);
  for (game::Leaderboard* b : boards)
    if (Status ok = b->Prepare(); !ok) out.push_back(b->gameObject().path() + ": " + ok.error());
}

// The reward card reads its arrays at the reward index; every index a player
// reaches before the card stops showing must be there.
void CheckRewardCards(SceneUnderTest& s, Problems& out) {
  std::vector<game::CardsManager*> cards;
  s.world.FindObjectsOfType(cards, true);
  for (game::CardsManager* c : cards)
    if (Status ok = c->CheckArrays(); !ok) out.push_back(c->gameObject().path() + ": " + ok.error());
}

const SceneCheck kSceneChecks[] = {
    {"reward cards", &CheckRewardCards},
    {"levels", &CheckLevels},
    {"leaderboard", &CheckLeaderboards},
    {"routes", &CheckRouteData},
    {"soldiers", &CheckSoldierData},
    {"dragon", &CheckDragonData},
    {"props", &CheckPropData},
};

// A headless World with every type; error lines of its log are problems.
struct Probe {
  std::unique_ptr<World> world;
  Problems errors;
  Problems warnings;
  explicit Probe(const std::filesystem::path& assets) {
    WorldDesc d;
    d.types = &app::AllTypes();
    d.assetRoot = assets;
    d.headless = true;
    world = std::make_unique<World>(d);
    game::InstallGameAssets(*world);
    world->log().SetEcho(false);
    world->log().AddSink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error) errors.emplace_back(line);
      if (level == LogLevel::Warning) warnings.emplace_back(line);
    });
    // Silent, but there: sound sources resolve their clips, so a wrong name is a problem.
    AudioDesc audio;
    audio.output = AudioOutput::None;
    InstallAudio(*world, audio);
  }
};

int RunValidate(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionDesc kOptions[] = {{"assets", true}, {"verbose", false}};
  auto parsed = ParseArgs(args, kOptions);
  if (!parsed) return UsageError(io, kValidate, parsed.error());
  if (!parsed->positional.empty()) return UsageError(io, kValidate, "no positional arguments are taken");
  std::filesystem::path assets = parsed->Value("assets").value_or(app::DefaultAssetsDir().string());
  const bool verbose = parsed->Has("verbose");

  int failures = 0;
  auto report = [&](const std::string& what, const Probe& probe, const Problems& extra) {
    Problems all = probe.errors;
    all.insert(all.end(), extra.begin(), extra.end());
    if (verbose)
      for (const std::string& w : probe.warnings) io.out << what << ": warning: " << w << "\n";
    for (const std::string& p : all) io.err << what << ": " << p << "\n";
    if (!all.empty()) ++failures;
    else if (verbose) io.out << what << ": ok\n";
  };

  Probe listProbe(assets);
  if (Status s = listProbe.world->scenes().LoadBuildList(); !s) {
    io.err << "build list: " << s.error() << "\n";
    return kExitFailure;
  }
  const std::vector<std::string> scenes = listProbe.world->scenes().buildList();
  for (size_t i = 0; i < scenes.size(); ++i) {
    Probe probe(assets);
    World& w = *probe.world;
    const std::string what = "scene '" + scenes[i] + "' (build index " + std::to_string(i) + ")";
    Problems problems;
    if (Status s = w.scenes().LoadBuildList(); !s) problems.push_back(s.error());
    else if (Status l = w.scenes().LoadScene(static_cast<int>(i)); !l) problems.push_back(l.error());
    else {
      w.StepFrames(2);  // start steps run: missing looks and references show here
      SceneUnderTest s{w, scenes[i], static_cast<int>(i)};
      for (const SceneCheck& c : kSceneChecks) c.run(s, problems);
    }
    report(what, probe, problems);
  }

  {
    Probe probe(assets);
    Problems problems;
    if (auto input = LoadInputConfig(*probe.world); !input) problems.push_back(input.error());
    report("input settings", probe, problems);
  }

  int templates = 0;
  std::error_code ec;
  const std::filesystem::path dir = assets / "templates";
  if (std::filesystem::is_directory(dir, ec)) {
    for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
      if (!e.is_regular_file() || e.path().extension() != ".json") continue;
      ++templates;
      const std::string rel = std::filesystem::relative(e.path(), assets).generic_string();
      Probe probe(assets);
      Problems problems;
      if (auto made = probe.world->Instantiate(rel); !made) problems.push_back(made.error());
      else probe.world->StepFrames(1);
      report("template '" + rel + "'", probe, problems);
    }
  }
  if (failures) {
    io.err << "validate: " << failures << " of " << scenes.size() + templates << " assets have problems\n";
    return kExitFailure;
  }
  io.out << "validate: " << scenes.size() << " scenes and " << templates << " templates ok\n";
  return kExitOk;
}

}  // namespace
}  // namespace wyrm::tool
