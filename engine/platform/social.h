// The social-network layer: initialised once with the app's identifier; the
// call is recorded in the log. No network code.
#pragma once

#include <string>
#include <string_view>

namespace wyrm {

class Log;

class Social {
 public:
  explicit Social(Log& log) : _log(log) {}

  /// First call initialises and logs; later calls change nothing (a
  /// different app id is reported as a warning).
  void Init(std::string_view appId, std::string_view locale = "en_US");
  bool initialized() const { return _initialized; }
  const std::string& appId() const { return _appId; }
  const std::string& locale() const { return _locale; }

 private:
  Log& _log;
  bool _initialized = false;
  std::string _appId;
  std::string _locale;
};

}  // namespace wyrm
