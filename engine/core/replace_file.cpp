/*
 * Writes and flushes a sibling file, then renames it over the target; a failure in either step
 * removes the sibling.
 */
#include "engine/core/replace_file.h"

#include <fstream>
#include <string>

namespace wyrm {

Status ReplaceFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return MakeError(path.parent_path().string() + ": " + ec.message());
  const std::filesystem::path part = path.string() + ".part";
  bool written = false;
  {
    // This scope closes the stream before the rename, which some platforms refuse for an open
    // file.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    written = static_cast<bool>(out.flush());
  }
  if (written) std::filesystem::rename(part, path, ec);
  if (written && !ec) return {};
  // A separate code keeps the rename's reason in `ec` for the message.
  std::error_code ignored;
  std::filesystem::remove(part, ignored);
  return MakeError(written ? path.string() + ": " + ec.message() : part.string() + ": could not be written");
}

}  // namespace wyrm
