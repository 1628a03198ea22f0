// Generational id: index + generation, generation 0 is null. An id of a
// freed slot tests false because the slot's generation has moved on. The tag
// keeps ids of different things from mixing.
#pragma once

#include <cstdint>

namespace wyrm {

template <class Tag>
struct GenerationalId {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const GenerationalId&) const = default;
};

}  // namespace wyrm
