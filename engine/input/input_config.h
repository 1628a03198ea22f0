// The input configuration file (assets/input.json): the virtual buttons and
// axes a game reads, so their controls and pointer scales are tuned as data.
//
//   {"buttons": {"Fire1": ["MouseLeft", "Touch"], ...},
//    "axes": {"Mouse X": {"source": "pointerX", "sensitivity": 0.06, "referenceWidth": 1080},
//             "Horizontal": {"source": "keys", "negative": "Left", "positive": "Right"}, ...},
//    "screenSize": [1080, 1920]}
#pragma once

#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/input/input.h"

namespace wyrm {

/// Where InstallInput looks in the asset root.
inline constexpr const char* kInputConfigFile = "input.json";

/// The settings the file declares (it replaces every button and axis).
/// Errors name the file and the entry.
Result<InputSettings> ParseInputConfig(std::string_view json, const std::string& file);

/// The asset root's input file, or the defaults when the World has none.
/// A file that does not parse is an error (the caller decides what to do).
Result<InputSettings> LoadInputConfig(World& world);

}  // namespace wyrm
