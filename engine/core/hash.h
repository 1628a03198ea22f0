// Names hashed once into ids (parameters, properties, tags), so no frame
// does a string lookup.
#pragma once

#include <cstdint>
#include <string_view>

namespace wyrm {

/// 32-bit FNV-1a of a name; constexpr so ids can be static constants.
constexpr uint32_t HashName(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

/// 64-bit FNV-1a running hash, used for state and content hashes.
struct Hasher64 {
  uint64_t value = 14695981039346656037ull;
  void Bytes(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      value ^= p[i];
      value *= 1099511628211ull;
    }
  }
  template <class T>
  void Pod(const T& v) { Bytes(&v, sizeof v); }
  void Text(std::string_view s) {
    uint64_t n = s.size();
    Pod(n);
    Bytes(s.data(), s.size());
  }
};

}  // namespace wyrm
