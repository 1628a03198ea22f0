// libFuzzer: the scene and template parser over any text. It gives a scene
// or an error naming the file; it never crashes. Templates the input names
// come from the shipped assets (WYRM_FUZZ_ASSETS).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/scene/assets.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/type_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wyrm::AssetCache assets(std::getenv("WYRM_FUZZ_ASSETS") ? std::getenv("WYRM_FUZZ_ASSETS") : "assets");
  static wyrm::TypeRegistry types;
  wyrm::TemplateLibrary library(assets, types);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scene = library.ParseScene(text, "scenes/fuzz.json");
  if (!scene && scene.error().find("scenes/fuzz.json") == std::string::npos &&
      scene.error().find("templates/") == std::string::npos)
    std::abort();  // an error names the file it is about
  return 0;
}
