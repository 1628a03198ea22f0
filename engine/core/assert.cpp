/*
 * Hands a failed assertion to the calling thread's handler and, if that returns, lets the caller
 * carry on; without a handler it prints and aborts.
 */
#include "engine/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace wyrm {

static thread_local AssertHandler tHandler;

void SetAssertHandler(AssertHandler handler) { tHandler = std::move(handler); }

void AssertFailed(const char* file, int line, const std::string& message) {
  if (tHandler) {
    tHandler(file, line, message);
    return;
  }
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, message.c_str());
  std::abort();
}

}  // namespace wyrm
