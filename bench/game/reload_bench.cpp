// Loading the shipped game scene: its first load in a fresh World (nothing
// parsed yet; read from the file the build compiled it into, and from its
// JSON) and the next-level reload the game does (the same scene again,
// built from its compiled form, keeping what the last build left untouched;
// and building all of it again), each with allocations per load, against
// parsing the scene file and every template and route it can place with no
// engine. And a scene generated here with the game's mix of behaviours and
// fields, built three ways: parsed and read from JSON each time (uncached),
// parsed once and read from JSON each time (how reloads worked before scenes
// were compiled), and replayed from its compiled form (cached).
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "bench/support/ratio_main.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_prototype.h"
#include "game/ui/hud_art.h"
#include "tests/support/alloc_counter.h"

namespace wyrm {
namespace {

std::filesystem::path DataDir() {
  static std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wyrm-reload-bench-" + std::to_string(::getpid()));
  return dir;
}

std::unique_ptr<World> GameWorld(const char* scene) {
  app::Options o;
  o.scene = scene;
  o.dataDir = DataDir().string();
  auto made = app::MakeGameWorld(o, true);
  if (!made) return nullptr;
  made.value()->log().SetEcho(false);
  return std::move(made.value());
}

void PerLoad(benchmark::State& state, size_t allocs, size_t loads) {
  state.counters["allocs_per_load"] = static_cast<double>(allocs) / static_cast<double>(loads ? loads : 1);
}

// `keep`: what the last build left untouched stays (how the game reloads);
// off, every reload builds the whole scene again.
void NextLevel(benchmark::State& state, bool keep) {
  auto world = GameWorld("game");
  if (!world) return state.SkipWithError("the game scene did not load");
  world->scenes().SetKeepAsBuilt(keep);
  world->Step(1.f / 60.f);
  const int index = world->scenes().activeBuildIndex();
  size_t allocs = 0;
  for (auto _ : state) {
    size_t a0 = test::Allocations();
    world->scenes().LoadSceneAsync(index);
    world->Step(1.f / 60.f);  // switches at the end of this frame
    allocs += test::Allocations() - a0;
  }
  PerLoad(state, allocs, state.iterations());
  state.counters["objects"] = static_cast<double>(world->objectCount());
  state.counters["kept"] = static_cast<double>(world->scenes().keptObjects());
}
void BM_GameSceneNextLevel(benchmark::State& state) { NextLevel(state, true); }
BENCHMARK(BM_GameSceneNextLevel)->Unit(benchmark::kMillisecond);
void BM_GameSceneNextLevelBuildingAll(benchmark::State& state) { NextLevel(state, false); }
BENCHMARK(BM_GameSceneNextLevelBuildingAll)->Unit(benchmark::kMillisecond);

// `compiled`: read from the file the build compiled it into (how the game
// loads it); off, parsed and read from its JSON.
void FirstLoad(benchmark::State& state, bool compiled) {
  size_t allocs = 0;
  static double firstInProcess[2] = {-1, -1};
  // The game draws the HUD's art on a worker while the intro plays (two
  // seconds; the drawing takes a tenth of that), so its level's first load
  // finds it drawn: so does this one.
  if (auto art = game::HudAtlas(); !art) return state.SkipWithError(art.error().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    // The game's services, the intro on screen, the game scene not parsed yet.
    auto fresh = GameWorld("intro");
    if (!fresh) return state.SkipWithError("the intro scene did not load");
    if (!compiled) fresh->templates().SetCompiledDir({}, nullptr);
    state.ResumeTiming();
    // Every thread's: the load hands its meshes and checks to workers.
    size_t a0 = test::AllocationsOfEveryThread();
    const auto t0 = std::chrono::steady_clock::now();
    if (!fresh->scenes().LoadSceneFile("scenes/game.json")) return state.SkipWithError("the game scene did not load");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    allocs += test::AllocationsOfEveryThread() - a0;
    state.PauseTiming();
    const bool fromFile = fresh->templates().PrototypeOf(*fresh->scenes().activeSceneDesc()).fromFile;
    if (fromFile != compiled)
      return state.SkipWithError(compiled ? "the compiled game scene was not used (is the build's compile step run?)"
                                          : "the compiled game scene was used");
    if (firstInProcess[compiled] < 0) firstInProcess[compiled] = ms;
    fresh.reset();
    state.ResumeTiming();
  }
  PerLoad(state, allocs, state.iterations());
  state.counters["first_in_process_ms"] = firstInProcess[compiled];
}
void BM_GameSceneFirstLoad(benchmark::State& state) { FirstLoad(state, true); }
BENCHMARK(BM_GameSceneFirstLoad)->Unit(benchmark::kMillisecond);
void BM_GameSceneFirstLoadFromJson(benchmark::State& state) { FirstLoad(state, false); }
BENCHMARK(BM_GameSceneFirstLoadFromJson)->Unit(benchmark::kMillisecond);

void BM_BareParseGameFiles(benchmark::State& state) {
  std::vector<std::string> texts;
  const std::filesystem::path root = app::DefaultAssetsDir();
  auto add = [&](const std::filesystem::path& p) {
    std::ifstream in(p);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  add(root / "scenes/game.json");
  for (const char* dir : {"templates", "routes"})
    for (auto& e : std::filesystem::recursive_directory_iterator(root / dir))
      if (e.is_regular_file() && e.path().extension() == ".json") add(e.path());
  for (auto _ : state)
    for (const std::string& t : texts) benchmark::DoNotOptimize(nlohmann::json::parse(t));
  state.counters["files"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_BareParseGameFiles)->Unit(benchmark::kMillisecond);

// Props as the level art places them: a body of mesh parts riding on bones
// (references to its pieces), pieces with parts, a kinematic body and a
// collider placed switched off, some with particles; and a shipped template
// placed among them.
std::string SyntheticScene(int props) {
  std::string objects;
  auto part = [](int k) {
    static const char* shapes[] = {"box", "cylinder", "sphere", "cone"};
    return fmt::format(R"({{"shape": "{}", "radius": 0.{}, "height": 1.{}, "segments": 6, "position": [0, {}, 0], "color": "#5d636d", "bone": {}}})",
                       shapes[k % 4], k % 9 + 1, k % 7, k * 0.25, k % 3 - 1);
  };
  for (int i = 0; i < props; ++i) {
    std::string pieces, bones, parts;
    for (int k = 0; k < 4; ++k) {
      std::string piece;
      for (int p = 0; p < 2 + (i + k) % 4; ++p) piece += (p ? ", " : "") + part(p + k);
      pieces += fmt::format(R"({}{{"name": "Piece {}", "transform": {{"position": [{}, 0.5, 0]}}, "behaviours": [
          {{"type": "MeshRenderer", "fields": {{"parts": [{}], "materials": ["shader:Lit Outline"], "flat": true}}}},
          {{"type": "Rigidbody", "fields": {{"mass": 1, "isKinematic": true, "useGravity": false}}}},
          {{"type": "BoxCollider", "fields": {{"size": [0.12, 1.95, 0.12], "center": [0, 0, 0]}}, "enabled": false}}]}})",
                            k ? ", " : "", k, k * 0.3, piece);
      bones += fmt::format(R"({}"Prop {}/Piece {}")", k ? ", " : "", i, k);
    }
    for (int p = 0; p < 6; ++p) parts += (p ? ", " : "") + part(p);
    std::string effect = i % 4 == 0 ? R"(, {"type": "ParticleSystem"})" : "";
    objects += fmt::format(R"({}{{"name": "Prop {}", "tag": "Prop", "layer": 3, "transform": {{"position": [{}, 0, {}], "rotation": [0, {}, 0]}},
        "behaviours": [{{"type": "MeshRenderer", "fields": {{"parts": [{}], "bones": [{}], "flat": false}}}}{}],
        "children": [{}]}})",
                           i ? ",\n" : "", i, i % 20, i / 20, i * 7 % 360, parts, bones, effect, pieces);
    if (i % 10 == 0) objects += fmt::format(R"(, {{"template": "templates/cage_ember.json", "name": "Cage {}"}})", i);
  }
  return R"({"objects": [)" + objects + "]}";
}

constexpr int kSyntheticProps = 150;
constexpr const char* kSyntheticFile = "synthetic-reload.json";

// Builds once per iteration into the intro's World; only the build is
// timed. `build` gets the generated scene parsed and its prototype.
template <class BuildOnce>
void SyntheticBuilds(benchmark::State& state, BuildOnce&& build) {
  auto world = GameWorld("intro");
  if (!world) return state.SkipWithError("the intro scene did not load");
  const std::string text = SyntheticScene(kSyntheticProps);
  auto desc = world->templates().ParseScene(text, kSyntheticFile);
  if (!desc) return state.SkipWithError(desc.error().c_str());
  ScenePrototype proto(desc.value().roots);
  size_t allocs = 0, objects = 0;
  for (auto _ : state) {
    size_t a0 = test::Allocations();
    size_t before = world->objectCount();
    Result<std::vector<GameObject*>> made = build(*world, text, desc.value(), proto);
    allocs += test::Allocations() - a0;
    if (!made) return state.SkipWithError(made.error().c_str());
    state.PauseTiming();
    objects = world->objectCount() - before;
    for (GameObject* o : made.value()) world->Destroy(*o);
    world->Step(1.f / 60.f);
    state.ResumeTiming();
  }
  PerLoad(state, allocs, state.iterations());
  state.counters["objects"] = static_cast<double>(objects);
}

void BM_SyntheticParseAndBuild(benchmark::State& state) {
  SyntheticBuilds(state, [](World& w, const std::string& text, const SceneDesc&, ScenePrototype&)
                             -> Result<std::vector<GameObject*>> {
    auto desc = w.templates().ParseScene(text, kSyntheticFile);
    if (!desc) return MakeError(desc.error());
    return w.Build(desc.value().roots, nullptr, w.scenes().activeSceneId());
  });
}
BENCHMARK(BM_SyntheticParseAndBuild)->Unit(benchmark::kMillisecond);

void BM_SyntheticReadJsonEachBuild(benchmark::State& state) {
  SyntheticBuilds(state, [](World& w, const std::string&, const SceneDesc& desc, ScenePrototype&) {
    return w.Build(desc.roots, nullptr, w.scenes().activeSceneId());
  });
}
BENCHMARK(BM_SyntheticReadJsonEachBuild)->Unit(benchmark::kMillisecond);

void BM_SyntheticPrototype(benchmark::State& state) {
  SyntheticBuilds(state, [](World& w, const std::string&, const SceneDesc&, ScenePrototype& proto) {
    return w.Build(proto, nullptr, w.scenes().activeSceneId());
  });
}
BENCHMARK(BM_SyntheticPrototype)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN("game scene: nlohmann::json::parse of scenes/game.json and every template and route file (no "
                "objects made); generated scene: building it by reading the parsed JSON each time",
                {{"BM_GameSceneNextLevel", "BM_BareParseGameFiles", "goal: <= 5 ms absolute"},
                 {"BM_GameSceneNextLevel", "BM_GameSceneNextLevelBuildingAll", "keeping what was not touched"},
                 {"BM_GameSceneFirstLoad", "BM_BareParseGameFiles", "goal: <= 25 ms absolute"},
                 {"BM_GameSceneFirstLoad", "BM_GameSceneFirstLoadFromJson", "compiled at build time"},
                 {"BM_SyntheticPrototype", "BM_SyntheticReadJsonEachBuild", "cached (compiled)"},
                 {"BM_SyntheticParseAndBuild", "BM_SyntheticReadJsonEachBuild", "uncached (parsed each time)"}})
