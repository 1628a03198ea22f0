// Misuse (a programming error) is an assert with a message through a
// handler that tests can replace; it is not for runtime failures.
#pragma once

#include <functional>
#include <string>

namespace wyrm {

using AssertHandler = std::function<void(const char* file, int line, const std::string& message)>;

/// Per-thread handler, so parallel test worlds do not share it.
/// The default prints and aborts.
void SetAssertHandler(AssertHandler handler);
void AssertFailed(const char* file, int line, const std::string& message);

}  // namespace wyrm

#define WYRM_ASSERT(cond, msg)                                  \
  do {                                                          \
    if (!(cond)) ::wyrm::AssertFailed(__FILE__, __LINE__, msg); \
  } while (0)
