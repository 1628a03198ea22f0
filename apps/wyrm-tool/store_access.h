// How the tool's commands reach the store: reads go beside a running game
// (no lock, nothing moved); writes take the game's lock like the game does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "apps/wyrm-tool/tool.h"
#include "engine/core/result.h"
#include "engine/platform/store.h"

namespace wyrm::tool {

Result<std::filesystem::path> ResolveDataDir(const std::optional<std::string>& flag);

/// Null (and no error) when there is no store yet.
Result<std::unique_ptr<Store>> OpenForReading(const std::filesystem::path& dataDir);
Result<std::unique_ptr<Store>> OpenForWriting(const std::filesystem::path& dataDir, Io& io);

}  // namespace wyrm::tool
