// The level authoring operations on a scene file's JSON (there is no scene
// editor): add a level to its parent list, remove it, toggle its content
// root, fetch the scene's sky and fog into it, clear them. Key order and
// every other value of the file are kept.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace wyrm::tool {

enum class LevelOp { Add, Remove, Toggle, Fetch, Clear };

/// Applies `op` to the Level on the object `level` (a path from the file's
/// roots, "Levels/Level 3", or "#id"). Renames follow the in-game rule
/// ("Level <1-based position>") and every path reference into a renamed
/// object is rewritten. Returns a one-line account of the change; errors
/// name `file`, the object and the field.
Result<std::string> ApplyLevelOp(nlohmann::ordered_json& scene, LevelOp op, std::string_view level,
                                 const std::string& file);

/// "<position> <path>" for every entry of every Levels list in the file.
Result<std::vector<std::string>> ListLevels(const nlohmann::ordered_json& scene, const std::string& file);

}  // namespace wyrm::tool
