#include "engine/core/read_file.h"

#include <fstream>
#include <system_error>

namespace wyrm {

Result<std::string> ReadFile(const std::filesystem::path& path) {
  // A folder opens, and its end is at a huge offset: asked first, so no
  // string of that size is ever made.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    return MakeError("is not a regular file");
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return MakeError("cannot be opened");
  const std::streamoff size = in.tellg();
  if (size < 0) return MakeError("cannot be read whole");
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return MakeError("cannot be read whole");
  return bytes;
}

}  // namespace wyrm
