// Command-line options of the wyrm executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"

namespace wyrm::app {

struct Options {
  bool headless = false;
  int frames = -1;  ///< -1: run until quit (windowed) or a default (headless)
  uint64_t seed = 1;
  bool seedGiven = false;
  std::string dataDir;
  std::string assetsDir;
  std::string scene;       ///< a scene name under assets/scenes (without .json)
  std::string screenshot;  ///< PNG written after the last frame
  std::string shots;       ///< --autoplay: PNGs at the bot's moments, PREFIX-<moment>.png
  int width = 0;  ///< 0: fitted to the display (a screenshot: 720x1280)
  int height = 0;
  bool stateHash = false;
  bool autoplay = false;
  int levels = 1;
  bool passive = false;  ///< --autoplay-passive: the bot picks, then never fires
  bool clumsy = false;   ///< --autoplay-clumsy: the bot aims slowly and holds late
  std::string record;
  std::string audioOut;  ///< headless: the mixed sound written to a WAV
  std::string replay;
  bool fps = false;         ///< the frame-rate counter in the corner
  bool frameStats = false;  ///< print frame-interval statistics at exit
  bool firstSwapStamp = false;  ///< print the monotonic clock at the first frame shown (start-up bench)
  bool realTime = false;    ///< headless: hold to real time (frame limiters work)
  bool help = false;
};

/// The most levels one run may be asked to win.
inline constexpr int kMaxLevels = 10000;

/// Parses argv; errors name the flag and what it wants.
Result<Options> ParseOptions(const std::vector<std::string>& args);
const char* Usage();

}  // namespace wyrm::app
