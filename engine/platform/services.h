// Puts the storage, save, task, analytics and social layers into a World as
// services, with the frame hooks they need. The app and tests call this once
// per World.
#pragma once

#include <filesystem>
#include <optional>

#include "engine/core/result.h"
#include "engine/scene/fwd.h"

namespace wyrm {

struct PlatformOptions {
  /// Where wyrm.db lives; empty: $XDG_DATA_HOME/wyrm (or ~/.local/share/wyrm).
  std::filesystem::path dataDir;
  /// Task continuations resume exactly one frame after Run (the main thread
  /// waits if needed). Default: on for headless Worlds, so runs repeat.
  std::optional<bool> lockstepTasks;
  /// 0: min(2, cores - 1), at least 1.
  int taskWorkers = 0;
  /// Also print a damaged-file report on stderr (the World's log normally
  /// echoes there already).
  bool reportOnStderr = false;
  /// A store that cannot be written (read-only file or directory) opens for
  /// reading and the game plays on without saving; otherwise it is an error.
  bool allowReadOnlyStore = false;
};

/// Opens the store (an "already running" error when another game holds the
/// data dir; a damaged file is kept aside and reported) and adds the services
/// Store, Preferences, SaveSystem, TaskPool, Analytics and Social, found with
/// world.FindService<T>(). The save system saves when a scene unloads.
Status InstallPlatformServices(World& world, const PlatformOptions& options = {});

}  // namespace wyrm
