// AssetCache: text assets under one root directory, and typed assets loaded
// once per path by loaders other modules register (materials, templates,
// controllers...). Paths are relative to the root and may not leave it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "engine/core/result.h"

namespace wyrm {

class AssetCache {
 public:
  explicit AssetCache(std::filesystem::path root = {}) : _root(std::move(root)) {}

  const std::filesystem::path& root() const { return _root; }
  void SetRoot(std::filesystem::path root) {
    _root = std::move(root);
    _cache.clear();
  }

  /// Full path of an asset, or an error for absolute paths and "..".
  Result<std::filesystem::path> Resolve(const std::string& path) const;
  Result<std::string> ReadText(const std::string& path) const;
  bool Exists(const std::string& path) const;

  template <class T>
  using Loader = std::function<Result<std::shared_ptr<const T>>(AssetCache&, const std::string& path)>;

  template <class T>
  void RegisterLoader(Loader<T> loader) {
    _loaders[std::type_index(typeid(T))] = [l = std::move(loader)](AssetCache& c, const std::string& p)
        -> Result<std::shared_ptr<const void>> {
      auto r = l(c, p);
      if (!r) return MakeError(r.error());
      return std::shared_ptr<const void>(std::move(r.value()));
    };
  }
  template <class T>
  bool HasLoader() const {
    return _loaders.count(std::type_index(typeid(T))) > 0;
  }

  /// Loads once and caches; errors are not cached (a fixed file loads later).
  template <class T>
  Result<std::shared_ptr<const T>> Load(const std::string& path) {
    auto key = std::make_pair(std::type_index(typeid(T)), path);
    if (auto it = _cache.find(key); it != _cache.end()) return std::static_pointer_cast<const T>(it->second);
    auto lit = _loaders.find(std::type_index(typeid(T)));
    if (lit == _loaders.end()) return MakeError("no loader registered for asset type of '" + path + "'");
    auto r = lit->second(*this, path);
    if (!r) return MakeError(r.error());
    _cache[key] = r.value();
    return std::static_pointer_cast<const T>(r.value());
  }
  /// Puts an asset made in code under a path (tests, generated content).
  template <class T>
  void Put(const std::string& path, std::shared_ptr<const T> asset) {
    _cache[std::make_pair(std::type_index(typeid(T)), path)] = std::move(asset);
  }

 private:
  using AnyLoader = std::function<Result<std::shared_ptr<const void>>(AssetCache&, const std::string&)>;
  std::filesystem::path _root;
  std::map<std::type_index, AnyLoader> _loaders;
  std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>> _cache;
};

}  // namespace wyrm
