// Generational handle: index + generation, generation 0 is null; a handle to
// a freed slot tests false because the slot's generation has moved on.
#pragma once

#include <cstdint>

namespace wyrm {

struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const Handle&) const = default;
};

}  // namespace wyrm
