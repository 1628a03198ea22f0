// Input recordings: the seed and every frame's time step and applied input
// events, as a small text file, so a seeded run can be replayed exactly.
//
//   wyrm-input 1
//   seed 42
//   0 dt=0.016666668 s:1080,1920 w:540,960
//   12 +MouseLeft
//   13 m:541,958
//   20 -MouseLeft
//   end 600 hash=9a3f00c2d41e7b10
//
// A frame line starts with the frame index (from 0, increasing); frames not
// listed repeat the last time step and have no events. Tokens: dt=<s>,
// +<control> press, -<control> release, m:x,y move, w:x,y warp, s:w,h screen.
// "end" gives the frame count and, optionally, the World's state hash at the
// end. '#' starts a comment line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/input/controls.h"

namespace wyrm {

struct RecordedFrame {
  float dt = 0;
  std::vector<InputEvent> events;
};

struct InputRecording {
  uint64_t seed = 0;
  std::vector<RecordedFrame> frames;
  /// State hash of the World when the recording ended, if the recorder knew it.
  std::optional<uint64_t> finalHash;
  /// Where it was read from, for error messages.
  std::string file;
  int seedLine = 0;
  int endLine = 0;
};

std::string FormatRecording(const InputRecording& recording);
/// Errors name `file` and the line.
Result<InputRecording> ParseRecording(std::string_view text, std::string_view file);
/// Recordings are text of about 20 bytes a frame: an hour at 60 frames per
/// second is about 4 MiB.
inline constexpr size_t kMaxRecordingBytes = size_t{64} << 20;
Result<InputRecording> LoadRecording(const std::filesystem::path& path);
/// Writes through a temporary file, so a crash never leaves half a recording.
Status SaveRecording(const InputRecording& recording, const std::filesystem::path& path);
/// An error naming the file and the seed line when `seed` is not the
/// recording's seed.
Status CheckRecordingSeed(const InputRecording& recording, uint64_t seed);

}  // namespace wyrm
