#include "engine/platform/services.h"

#include <limits>

#include "engine/platform/analytics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/save_system.h"
#include "engine/platform/social.h"
#include "engine/platform/store.h"
#include "engine/platform/task_pool.h"
#include "engine/scene/system.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {

// Frame hooks of the platform services: the task pool's pump at the very
// start of each frame, before anything can look at a task's result, the
// store's report of writes its writer could not commit, and a save before a
// scene's savables are destroyed by a scene load.
class PlatformHooks final : public System {
 public:
  PlatformHooks(World& world, TaskPool& pool, Store& store, SaveSystem& saves)
      : _world(world), _pool(pool), _store(store), _saves(saves) {
    _world.AddSystem(*this);
  }
  ~PlatformHooks() override { _world.RemoveSystem(*this); }

  int order() const override { return std::numeric_limits<int>::min(); }
  void OnInputPoll(World& world) override {
    _pool.Pump(world.time().frameCount);
    _store.ReportWriteFailures(world.log());
  }
  void OnSceneUnload(World&) override { (void)_saves.SaveNow(); }  // a failure is logged by the save system

 private:
  World& _world;
  TaskPool& _pool;
  Store& _store;
  SaveSystem& _saves;
};

}  // namespace

Status InstallPlatformServices(World& world, const PlatformOptions& options) {
  if (world.FindService<Store>()) return MakeError("platform services are already installed in this World");
  StoreOptions so;
  so.dataDir = options.dataDir;
  so.reportOnStderr = options.reportOnStderr;
  so.allowReadOnly = options.allowReadOnlyStore;
  auto store = Store::Open(so, world.log());
  if (!store) return MakeError(store.error());
  auto prefs = Preferences::Load(**store, world.log());
  if (!prefs) return MakeError(prefs.error());

  Store& s = world.AddService(std::move(*store));
  world.AddService(std::move(*prefs));
  SaveSystem& saves = world.AddService(std::make_unique<SaveSystem>(s, world.log()));
  TaskPoolDesc td;
  td.workers = options.taskWorkers;
  td.lockstep = options.lockstepTasks.value_or(world.headless());
  TaskPool& pool = world.AddService(std::make_unique<TaskPool>(world.log(), td));
  world.AddService(std::make_unique<Analytics>(s, world.log()));
  world.AddService(std::make_unique<Social>(world.log()));
  world.AddService(std::make_unique<PlatformHooks>(world, pool, s, saves));
  return {};
}

}  // namespace wyrm
