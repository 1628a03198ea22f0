// WavWriter: mixed output to a 16-bit PCM WAV file, so a headless run can be
// listened to afterwards. The header's sizes are written on Close().
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/result.h"

namespace wyrm {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  /// Creates (or truncates) `path`; the error names the file and the reason.
  Status Open(const std::string& path, int sampleRate, int channels);
  /// Appends interleaved frames (channels() floats each), clamped to -1..1.
  /// A failed write is reported here and again by Close().
  Status Write(const float* samples, int frames);
  /// Fixes the header's sizes and closes; an error if any write failed.
  Status Close();

  bool isOpen() const { return _file != nullptr; }
  int64_t frames() const { return _frames; }
  /// The largest magnitude written, before clamping (above 1 is clipping).
  float peak() const { return _peak; }
  /// Samples that were above 1 in magnitude and were clamped.
  int64_t clipped() const { return _clipped; }

 private:
  std::FILE* _file = nullptr;
  std::string _path;
  std::string _error;
  int _rate = 48000;
  int _channels = 2;
  int64_t _frames = 0;
  float _peak = 0;
  int64_t _clipped = 0;
};

}  // namespace wyrm
