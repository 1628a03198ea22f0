/*
 * Turns asset paths into files under the cache's root; ReadText and Exists both go through
 * Resolve, so its path rules hold for each of them.
 */
#include "engine/scene/assets.h"

#include "engine/core/read_file.h"

namespace wyrm {

Result<std::filesystem::path> AssetCache::Resolve(const std::string& path) const {
  std::filesystem::path p(path);
  if (path.empty()) return MakeError("empty asset path");
  if (p.is_absolute()) return MakeError("asset path '" + path + "' must be relative to the asset folder");
  // Whole path components are compared, so "a/../b" is refused while a file named "a..b" passes.
  // Only the text is examined, not the disk.
  for (auto& part : p)
    if (part == "..") return MakeError("asset path '" + path + "' may not leave the asset folder");
  return _root / p;
}

Result<std::string> AssetCache::ReadText(const std::string& path) const {
  auto full = Resolve(path);
  if (!full) return MakeError(full.error());
  // Read at once: every source of a compiled scene is read at each load.
  auto text = ReadFile(full.value());
  if (!text) return MakeError("cannot read asset '" + path + "' (" + full.value().string() + " " + text.error() + ")");
  return text;
}

bool AssetCache::Exists(const std::string& path) const {
  auto full = Resolve(path);
  return full && std::filesystem::exists(full.value());
}

}  // namespace wyrm
