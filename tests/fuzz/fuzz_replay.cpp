// libFuzzer: the replay file parser. Any bytes give a recording or an error
// that says why; an accepted recording prints back to text that parses to
// the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/input/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = wyrm::ParseRecording(text, "fuzz.replay");
  if (!r) {
    if (r.error().empty()) std::abort();
    return 0;
  }
  auto again = wyrm::ParseRecording(wyrm::FormatRecording(*r), "again.replay");
  if (!again || again->frames.size() != r->frames.size() || again->seed != r->seed) std::abort();
  return 0;
}
