/*
 * Walks a level list once and gathers a message per problem, so one run can report several faults
 * instead of stopping at the first. Two sets carry memory across the entries: the levels met so
 * far, and the looks, each a sky path with four fog components. An entry that is gone is reported
 * and skipped before either set sees it.
 */
#include "game/flow/level_check.h"

#include <fmt/format.h>

#include <set>
#include <tuple>

#include "engine/render/material.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"
#include "game/flow/level.h"
#include "game/flow/level_manager.h"

namespace wyrm::game {

std::vector<std::string> CheckLevelList(World& world, const Levels& list) {
  std::vector<std::string> problems;
  const std::string where = list.gameObject().path();
  if (list.levels.size() < LevelManager::kMinLevels)
    problems.push_back(fmt::format("'{}': the level list holds {} levels; it needs at least {} (build indices 0 to {})",
                                   where, list.levels.size(), LevelManager::kMinLevels, LevelManager::kMinLevels - 1));
  // Done before the loop, which loads each sky material that is named.
  RegisterRenderLoaders(world.assets());
  std::set<const Level*> seen;
  std::set<std::tuple<std::string, float, float, float, float>> looks;
  for (size_t i = 0; i < list.levels.size(); ++i) {
    const Level* level = list.levels[i].get();
    if (!level) {
      problems.push_back(fmt::format("'{}': levels[{}] is not set", where, i));
      continue;
    }
    const std::string name = level->gameObject().path();
    if (!seen.insert(level).second) problems.push_back(fmt::format("'{}': level '{}' is listed twice", where, name));
    if (!level->level) problems.push_back(fmt::format("level '{}': field 'level' (content root) is not set", name));
    if (!level->SkyboxMaterial.empty())
      if (auto m = world.assets().Load<Material>(level->SkyboxMaterial); !m)
        problems.push_back(fmt::format("level '{}': field 'SkyboxMaterial': {}", name, m.error()));
    const Color& c = level->FogColor;
    // Both the sky path and all four fog values must match; a level listed twice gets this message
    // too, as its own look is already in the set.
    if (!looks.insert({level->SkyboxMaterial, c.r, c.g, c.b, c.a}).second)
      problems.push_back(fmt::format("level '{}': same sky and fog as an earlier level", name));
  }
  return problems;
}

}  // namespace wyrm::game
