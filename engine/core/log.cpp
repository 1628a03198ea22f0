/*
 * Passes each line to stderr, the capture buffer and the sinks in that order, the first two only
 * when switched on.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace wyrm {

void Log::Write(LogLevel level, std::string_view line) {
  if (_echo) {
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    // A string_view need not end in a null, so the length is passed explicitly.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
  }
  if (_capture) _captured.emplace_back(line);
  for (auto& s : _sinks) s(level, line);
}

void Log::Once(LogLevel level, std::string_view key, std::string_view line) {
  if (_once.contains(key)) return;
  // Recorded before writing, so a sink that calls Once with the same key does not recurse.
  _once.emplace(key);
  Write(level, line);
}

int Log::CountCaptured(std::string_view text) const {
  int n = 0;
  for (auto& l : _captured)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace wyrm
