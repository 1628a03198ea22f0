// The development log of one World: lines go to sinks (stderr by default)
// and, when capture is on, into a buffer tests can read.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace wyrm {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void Write(LogLevel level, std::string_view line);

  template <class... A>
  void Info(fmt::format_string<A...> f, A&&... a) { Format(LogLevel::Info, f, std::forward<A>(a)...); }
  template <class... A>
  void Warn(fmt::format_string<A...> f, A&&... a) { Format(LogLevel::Warning, f, std::forward<A>(a)...); }
  template <class... A>
  void Error(fmt::format_string<A...> f, A&&... a) { Format(LogLevel::Error, f, std::forward<A>(a)...); }

  /// Writes `line` only the first time `key` is seen by this log.
  void Once(LogLevel level, std::string_view key, std::string_view line);

  void AddSink(Sink sink) { _sinks.push_back(std::move(sink)); }
  /// Echo to stderr (on by default; tests usually turn it off).
  void SetEcho(bool echo) { _echo = echo; }
  void SetCapture(bool capture) { _capture = capture; }
  const std::vector<std::string>& captured() const { return _captured; }
  void ClearCaptured() { _captured.clear(); }
  /// Number of captured lines containing `text`.
  int CountCaptured(std::string_view text) const;

 private:
  // Lines up to the buffer's inline size are formatted on the stack: a line
  // logged mid-level (with echo only) leaves the heap alone.
  template <class... A>
  void Format(LogLevel level, fmt::format_string<A...> f, A&&... a) {
    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line), f, std::forward<A>(a)...);
    Write(level, std::string_view(line.data(), line.size()));
  }

  std::vector<Sink> _sinks;
  std::vector<std::string> _captured;
  // Looked up by view: a warning repeated every frame allocates only once.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_set<std::string, KeyHash, std::equal_to<>> _once;
  bool _echo = true;
  bool _capture = false;
};

}  // namespace wyrm
