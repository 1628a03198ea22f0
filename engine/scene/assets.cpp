#include "engine/scene/assets.h"

#include <fstream>
#include <sstream>

namespace wyrm {

Result<std::filesystem::path> AssetCache::Resolve(const std::string& path) const {
  std::filesystem::path p(path);
  if (path.empty()) return MakeError("empty asset path");
  if (p.is_absolute()) return MakeError("asset path '" + path + "' must be relative to the asset folder");
  for (auto& part : p)
    if (part == "..") return MakeError("asset path '" + path + "' may not leave the asset folder");
  return _root / p;
}

Result<std::string> AssetCache::ReadText(const std::string& path) const {
  auto full = Resolve(path);
  if (!full) return MakeError(full.error());
  std::ifstream in(full.value(), std::ios::binary);
  if (!in) return MakeError("cannot read asset '" + path + "' (looked in " + full.value().string() + ")");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool AssetCache::Exists(const std::string& path) const {
  auto full = Resolve(path);
  return full && std::filesystem::exists(full.value());
}

}  // namespace wyrm
