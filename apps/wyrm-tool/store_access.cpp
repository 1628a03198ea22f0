/*
 * Resolves the data directory, with an explicit flag winning over the default, and opens the store
 * there for inspection or for writing.
 */
#include "apps/wyrm-tool/store_access.h"

#include <ostream>

#include "engine/core/log.h"

namespace wyrm::tool {

Result<std::filesystem::path> ResolveDataDir(const std::optional<std::string>& flag) {
  if (flag) return std::filesystem::path(*flag);
  return DefaultDataDir();
}

Result<std::unique_ptr<Store>> OpenForReading(const std::filesystem::path& dataDir) {
  std::error_code ec;
  // The error_code overloads turn a failed lookup into false instead of an exception. A path that
  // does not exist passes on to the check below.
  if (std::filesystem::exists(dataDir, ec) && !std::filesystem::is_directory(dataDir, ec)) {
    return MakeError("the data directory " + dataDir.string() + " is not a directory");
  }
  if (!Store::Exists(dataDir)) return std::unique_ptr<Store>();
  return Store::OpenForInspection(dataDir);
}

Result<std::unique_ptr<Store>> OpenForWriting(const std::filesystem::path& dataDir, Io& io) {
  Log log;
  log.SetEcho(false);
  log.AddSink([&io](LogLevel, std::string_view line) { io.err << "wyrm-tool: " << line << "\n"; });
  StoreOptions o;
  o.dataDir = dataDir;
  return Store::Open(o, log);
}

}  // namespace wyrm::tool
