// Checks of a scene's level list, shared by the asset validator and tests.
#pragma once

#include <string>
#include <vector>

namespace wyrm {
class World;
}

namespace wyrm::game {

class Levels;

/// Problems of one level list: too few levels for the endless loop, entries
/// that are gone or listed twice, levels without a content root, sky
/// materials that do not load, and looks shared by two levels. Each message
/// names the object.
std::vector<std::string> CheckLevelList(World& world, const Levels& levels);

}  // namespace wyrm::game
