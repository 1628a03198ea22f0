// AudioClip: immutable mono samples shared by every voice that plays them.
#pragma once

#include <string>
#include <vector>

namespace wyrm {

struct AudioClip {
  std::string name;
  int sampleRate = 48000;
  /// Mono, -1..1.
  std::vector<float> samples;

  double duration() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};

}  // namespace wyrm
