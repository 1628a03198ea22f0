// Asking for memory a loop will touch a few items later. Objects live
// wherever they were made, so a frame's walk over thousands of them waits on
// each one's memory in turn unless the next few are already on their way.
#pragma once

#include <cstddef>

namespace wyrm {

/// Starts loading the cache lines of `bytes` from `p` (at least one line).
inline void Prefetch(const void* p, size_t bytes = 1) {
  const char* c = static_cast<const char*>(p);
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
}

}  // namespace wyrm
