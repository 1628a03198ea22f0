// libFuzzer: `wyrm-tool level list` over any scene text, read as the tool
// reads it (depth checked before parsing). It lists or says why not; it
// never crashes.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "apps/wyrm-tool/levels_authoring.h"
#include "engine/scene/scene_file.h"

using namespace wyrm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (Status deep = CheckJsonDepth(text, "fuzz.json"); !deep) return 0;
  auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  auto lines = tool::ListLevels(doc, "fuzz.json");
  if (!lines && lines.error().empty()) std::abort();
  return 0;
}
