// Reading a whole file at once, for files read at every launch or load
// (megabytes a character at a time would cost more than using them).
#pragma once

#include <filesystem>
#include <string>

#include "engine/core/result.h"

namespace wyrm {

/// The bytes of the regular file at `path`. An error (the reason only:
/// callers name the file their way) when it cannot be opened, is not a
/// regular file (a folder, a device) or cannot be read whole.
Result<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace wyrm
