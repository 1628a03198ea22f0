// Storage and task costs, each against the bare system work it stands on:
// a preference write (handed to the store's writer) against a bare write +
// fdatasync, a preference read against a bare hash-map lookup, a 100 KB save
// against a bare 100 KB write + fdatasync, and a task round trip (worker and
// back to a routine) against a bare thread hand-off.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <unordered_map>

#include "bench/support/ratio_main.h"
#include "engine/core/log.h"
#include "engine/platform/preferences.h"
#include "engine/platform/save_system.h"
#include "engine/platform/services.h"
#include "engine/platform/store.h"
#include "engine/platform/task_pool.h"
#include "engine/scene/world.h"

namespace wyrm {
namespace {

namespace fs = std::filesystem;

// A data dir on the same disk the tests use, removed afterwards.
struct BenchDir {
  fs::path path;
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "wyrm-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct OpenStore {
  BenchDir dir;
  Log log;
  std::unique_ptr<Store> store;
  OpenStore() {
    log.SetEcho(false);
    StoreOptions o;
    o.dataDir = dir.path;
    auto s = Store::Open(o, log);
    if (!s) std::abort();
    store = std::move(*s);
  }
};

void BareSyncedWrite(benchmark::State& state, size_t bytes) {
  BenchDir dir;
  int fd = ::open((dir.path / "bare").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string data(bytes, 'x');
  for (auto _ : state) {
    if (::pwrite(fd, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size())) state.SkipWithError("write");
    ::fdatasync(fd);
  }
  ::close(fd);
}

void BM_BareWriteSync16B(benchmark::State& state) { BareSyncedWrite(state, 16); }
BENCHMARK(BM_BareWriteSync16B)->UseRealTime();

void BM_PrefsSetInt(benchmark::State& state) {
  OpenStore s;
  auto prefs = Preferences::Load(*s.store, s.log);
  int v = 0;
  for (auto _ : state) {
    if (!(*prefs)->SetInt("levelNumberToDisplay", ++v)) state.SkipWithError("set failed");
  }
}
BENCHMARK(BM_PrefsSetInt)->UseRealTime();

// A win: the seven counters in one transaction. The frame pays the hand-over;
// the commit and the checkpoint into the main file run on the store's own
// threads (waited for here when asked).
void WinSave(benchmark::State& state, bool waitForCheckpoint) {
  OpenStore s;
  auto prefs = Preferences::Load(*s.store, s.log);
  int v = 0;
  for (auto _ : state) {
    ++v;
    const std::pair<std::string_view, int> counters[] = {
        {"levelNumberToDisplay", v}, {"levelNumberToBuildLevel", v % 15}, {"loopCount", v / 15},
        {"EggsUnlocked", v},         {"ElementsUnlocked", v},             {"UnlockProgression", v},
        {"SpriteUnlockProgression", v}};
    if (!(*prefs)->SetInts(counters)) state.SkipWithError("write failed");
    if (waitForCheckpoint && !s.store->WaitForCheckpoint(10000)) state.SkipWithError("no checkpoint");
  }
}
void BM_WinSave(benchmark::State& state) { WinSave(state, false); }
BENCHMARK(BM_WinSave)->UseRealTime();
void BM_WinSaveInMainFile(benchmark::State& state) { WinSave(state, true); }
BENCHMARK(BM_WinSaveInMainFile)->UseRealTime();

const char* const kKeys[] = {"levelNumberToDisplay", "levelNumberToBuildLevel", "loopCount",
                             "EggsUnlocked",         "ElementsUnlocked",        "UnlockProgression",
                             "SpriteUnlockProgression", "LastIndex"};

void BM_BareMapGet(benchmark::State& state) {
  std::unordered_map<std::string, int> map;
  for (const char* k : kKeys) map[k] = 1;
  std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(keys[i++ & 7]);
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_BareMapGet);

void BM_PrefsGetInt(benchmark::State& state) {
  OpenStore s;
  auto prefs = Preferences::Load(*s.store, s.log);
  for (const char* k : kKeys) (void)(*prefs)->SetInt(k, 1);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize((*prefs)->GetInt(kKeys[i++ & 7], 0));
}
BENCHMARK(BM_PrefsGetInt);

void BM_BareWriteSync100KB(benchmark::State& state) { BareSyncedWrite(state, 100 * 1024); }
BENCHMARK(BM_BareWriteSync100KB)->UseRealTime();

void BM_Save100KB(benchmark::State& state) {
  OpenStore s;
  SaveSystem saves(*s.store, s.log);
  std::string text(100 * 1024, 'c');
  auto reg = saves.Register("leaderboard", {[&] { return text; }, [](std::string_view) { return Status{}; }, {}});
  size_t n = 0;
  for (auto _ : state) {
    text[n++ % text.size()] ^= 1;  // a real change each time
    if (!saves.SaveNow()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_Save100KB)->UseRealTime();

void BM_BareThreadHandoff(benchmark::State& state) {
  // One dedicated thread, work handed over and the answer waited for.
  std::mutex m;
  std::condition_variable cv;
  int request = 0, answer = 0;
  bool stop = false;
  std::thread t([&] {
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [&] { return stop || request != answer; });
      if (stop) return;
      answer = request;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(m);
    ++request;
    cv.notify_all();
    cv.wait(lock, [&] { return answer == request; });
  }
  {
    std::lock_guard lock(m);
    stop = true;
  }
  cv.notify_all();
  t.join();
}
BENCHMARK(BM_BareThreadHandoff)->UseRealTime();

// From Run in a routine to the routine's continuation on the main thread,
// stepping frames as fast as they go. Reports the frames that passed.
void TaskRoundTrip(benchmark::State& state, bool lockstep) {
  BenchDir dir;
  World world;
  world.log().SetEcho(false);
  PlatformOptions po;
  po.dataDir = dir.path;
  po.lockstepTasks = lockstep;
  if (!InstallPlatformServices(world, po)) std::abort();
  TaskPool& pool = *world.FindService<TaskPool>();
  GameObject& host = world.CreateObject("host");
  struct Host : Behaviour {
    WYRM_BEHAVIOUR(Host, Behaviour)
  };
  Host* h = host.AddComponent<Host>();
  int64_t frames = 0;
  for (auto _ : state) {
    bool done = false;
    auto body = [](TaskPool& p, bool& d) -> Routine {
      auto r = co_await p.Run([] { return 1; });
      d = r.ok();
    };
    h->StartRoutine(body(pool, done));
    while (!done) {
      world.Step(1.f / 60.f);
      ++frames;
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}
void BM_TaskRoundTripLockstep(benchmark::State& state) { TaskRoundTrip(state, true); }
void BM_TaskRoundTripFree(benchmark::State& state) { TaskRoundTrip(state, false); }
BENCHMARK(BM_TaskRoundTripLockstep)->UseRealTime();
BENCHMARK(BM_TaskRoundTripFree)->UseRealTime();

void BM_BareEmptyFrame(benchmark::State& state) {
  World world;
  world.log().SetEcho(false);
  world.CreateObject("host");
  for (auto _ : state) world.Step(1.f / 60.f);
}
BENCHMARK(BM_BareEmptyFrame);

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN("raw SQLite/file writes with the same syncs, a std::map, a bare thread hand-off",
                {
    {"BM_PrefsSetInt/real_time", "BM_BareWriteSync16B/real_time", "one write handed to the store's writer"},
    {"BM_WinSave/real_time", "BM_BareWriteSync16B/real_time", "a win's seven counters: the frame's share"},
    {"BM_WinSaveInMainFile/real_time", "BM_BareWriteSync16B/real_time",
     "committed and checkpointed into the main file (off the frame)"},
    {"BM_PrefsGetInt", "BM_BareMapGet", "served from memory"},
    {"BM_Save100KB/real_time", "BM_BareWriteSync100KB/real_time"},
    {"BM_TaskRoundTripLockstep/real_time", "BM_BareThreadHandoff/real_time"},
    {"BM_TaskRoundTripFree/real_time", "BM_BareThreadHandoff/real_time"},
});
