// Animator parameter ids: hashed once from the name, kept in a static
// constant by the class that uses them, so no frame hashes a string.
#pragma once

#include <cstdint>

#include "engine/core/hash.h"

namespace wyrm {

/// `static const AnimParam kFire("Fire");` The name must outlive the id
/// (a string literal); it is kept only for log lines about unknown names.
struct AnimParam {
  uint32_t id = 0;
  const char* name = "";

  constexpr AnimParam() = default;
  constexpr explicit AnimParam(const char* n) : id(HashName(n)), name(n) {}
  constexpr bool operator==(const AnimParam& o) const { return id == o.id; }
};

}  // namespace wyrm
