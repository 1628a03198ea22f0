// Loading the shipped game scene: its first load in a fresh World (nothing
// parsed yet) and the next-level reload the game does (the same scene again,
// parsed files cached), each with allocations per load, against parsing the
// scene file and every template and route it can place with no engine.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/wyrm/game_app.h"
#include "bench/support/ratio_main.h"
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

void BM_GameSceneNextLevel(benchmark::State& state) {
  auto world = GameWorld("game");
  if (!world) return state.SkipWithError("the game scene did not load");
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
}
BENCHMARK(BM_GameSceneNextLevel)->Unit(benchmark::kMillisecond);

void BM_GameSceneFirstLoad(benchmark::State& state) {
  size_t allocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The game's services, the intro on screen, the game scene not parsed yet.
    auto fresh = GameWorld("intro");
    if (!fresh) return state.SkipWithError("the intro scene did not load");
    state.ResumeTiming();
    size_t a0 = test::Allocations();
    if (!fresh->scenes().LoadSceneFile("scenes/game.json")) return state.SkipWithError("the game scene did not load");
    allocs += test::Allocations() - a0;
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  PerLoad(state, allocs, state.iterations());
}
BENCHMARK(BM_GameSceneFirstLoad)->Unit(benchmark::kMillisecond);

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

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN("nlohmann::json::parse of scenes/game.json and every template and route file (no objects made)",
                {{"BM_GameSceneNextLevel", "BM_BareParseGameFiles", "goal: <= 5 ms absolute"},
                 {"BM_GameSceneFirstLoad", "BM_BareParseGameFiles", "goal: <= 25 ms absolute"}})
