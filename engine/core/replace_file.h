// Writing a whole file so that a reader never sees half of it: the bytes go
// to a file beside it, which is then renamed over it.
#pragma once

#include <filesystem>
#include <string_view>

#include "engine/core/result.h"

namespace wyrm {

/// Writes `bytes` to `path` through `path` + ".part" and a rename, making
/// its folder if needed. On failure `path` is as it was and no ".part" is
/// left behind; the error names the file.
Status ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace wyrm
