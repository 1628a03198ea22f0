// libFuzzer: `wyrm-tool level list` over any scene JSON. It lists or says
// why not; it never crashes.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "apps/wyrm-tool/levels_authoring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  auto lines = wyrm::tool::ListLevels(doc, "fuzz.json");
  if (!lines && lines.error().empty()) std::abort();
  return 0;
}
