// Wiring of the game: which types scenes may name, which services a World
// gets, and the start-up scene.
#pragma once

#include <filesystem>
#include <memory>

#include "apps/wyrm/options.h"
#include "engine/core/result.h"
#include "engine/scene/world.h"

namespace wyrm::game {
class SoundSynthesis;
}

namespace wyrm::app {

/// Added by --fps to every run.
inline constexpr const char* kFpsCounterTemplate = "templates/fps_counter.json";
/// Kept on screen in a window whose store cannot be written.
inline constexpr const char* kStoreNoticeTemplate = "templates/store_notice.json";

/// Every behaviour type of the engine and the game.
const TypeRegistry& AllTypes();
std::filesystem::path DefaultAssetsDir();
/// Where the build wrote the scenes' compiled files (WYRM_COMPILED
/// overrides; empty: none, every scene is read from its JSON).
std::filesystem::path DefaultCompiledDir();

/// A World with the game's services installed and its first scene loaded;
/// `sounds`, when given, is where the game's clips come from as they are made
/// (it must outlive the World); null makes them all before returning.
Result<std::unique_ptr<World>> MakeGameWorld(const Options& options, bool headless,
                                             game::SoundSynthesis* sounds = nullptr);

/// Runs frames at a fixed 1/60 s; prints what happened. Returns the exit code.
int RunHeadless(const Options& options);
/// Opens the window (or an offscreen surface) and plays with real time;
/// with --screenshot, renders --frames fixed frames and writes the PNG.
int RunWindowed(const Options& options, bool offscreen);

}  // namespace wyrm::app
