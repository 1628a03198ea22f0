// wyrm-tool level: the level authoring operations on a scene file (there is
// no scene editor): list, add, remove, toggle, fetch, clear.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "apps/wyrm-tool/args.h"
#include "apps/wyrm-tool/tool.h"
#include "apps/wyrm-tool/levels_authoring.h"
#include "engine/core/replace_file.h"
#include "engine/scene/scene_file.h"

namespace wyrm::tool {
namespace {

// The command table entry needs this address before the body, and the body reports usage errors
// through that entry.
int RunLevel(std::span<const std::string_view> args, Io& io);

const Command kLevel{"level",
                     "level list SCENE | level add|remove|toggle|fetch|clear SCENE LEVEL  "
                     "(LEVEL: object path such as \"Levels/Level 3\", or #id)",
                     "edit a scene's level list, a level's content switch, sky and fog", &RunLevel};
WYRM_TOOL_COMMAND(kLevel);

int Fail(Io& io, const std::string& message) {
  io.err << "wyrm-tool level: " << message << "\n";
  return kExitFailure;
}

// Uses ordered_json so that keys keep the order they have in the file; plain json would sort them,
// and every edit would then rewrite the whole scene in a different order.
Result<nlohmann::ordered_json> ReadScene(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError("cannot open '" + path + "'");
  std::stringstream text;
  text << in.rdbuf();
  // Must come before the parse: it looks at the raw text, so a refused file never gets as far as
  // building a document.
  if (Status deep = CheckJsonDepth(text.str(), path); !deep) return MakeError(deep.error());
  auto doc = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (doc.is_discarded()) return MakeError("'" + path + "' is not valid JSON");
  return doc;
}

// Through a file beside it and a rename, so a failed write never leaves half a scene.
Status WriteScene(const std::string& path, const nlohmann::ordered_json& doc) {
  // Indents by one space per nesting level, and adds the final newline that dump leaves out.
  return ReplaceFile(path, doc.dump(1) + "\n");
}

int RunLevel(std::span<const std::string_view> args, Io& io) {
  // The option table is empty, so anything starting with "--" is an error unless a bare "--" comes
  // before it.
  auto parsed = ParseArgs(args, {});
  if (!parsed) return UsageError(io, kLevel, parsed.error());
  const auto& pos = parsed->positional;
  if (pos.empty()) return UsageError(io, kLevel, "an operation is needed");
  const std::string& op = pos[0];
  // Handled apart from the other operations because it takes no level argument and writes nothing
  // back.
  if (op == "list") {
    if (pos.size() != 2) return UsageError(io, kLevel, "list takes one scene file");
    auto doc = ReadScene(pos[1]);
    if (!doc) return Fail(io, doc.error());
    auto lines = ListLevels(*doc, pos[1]);
    if (!lines) return Fail(io, lines.error());
    for (const std::string& l : *lines) io.out << l << "\n";
    return kExitOk;
  }
  // Has no initial value: each branch below either sets it or returns, and a new operation must do
  // the same.
  LevelOp which;
  if (op == "add") which = LevelOp::Add;
  else if (op == "remove") which = LevelOp::Remove;
  else if (op == "toggle") which = LevelOp::Toggle;
  else if (op == "fetch") which = LevelOp::Fetch;
  else if (op == "clear") which = LevelOp::Clear;
  else return UsageError(io, kLevel, "unknown operation '" + op + "'");
  if (pos.size() != 3) return UsageError(io, kLevel, op + " takes a scene file and a level");
  auto doc = ReadScene(pos[1]);
  if (!doc) return Fail(io, doc.error());
  // The operation changes only the document in memory. The file is written after it succeeds, so a
  // failed operation leaves the scene as it was, and the result message is printed only once the
  // write has succeeded too.
  auto done = ApplyLevelOp(*doc, which, pos[2], pos[1]);
  if (!done) return Fail(io, done.error());
  if (Status s = WriteScene(pos[1], *doc); !s) return Fail(io, s.error());
  io.out << *done << "\n";
  return kExitOk;
}

}  // namespace
}  // namespace wyrm::tool
