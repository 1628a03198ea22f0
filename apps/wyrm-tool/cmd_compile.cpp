// wyrm-tool compile: builds every scene under scenes/ in a headless World
// and writes its prototype to a binary file under the output directory, so
// the game's first load of it reads no JSON (the build runs this; the
// files are build artifacts, never committed).
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "apps/wyrm-tool/args.h"
#include "apps/wyrm-tool/tool.h"
#include "apps/wyrm/game_app.h"
#include "engine/core/replace_file.h"
#include "engine/audio/audio.h"
#include "engine/scene/compiled_scene.h"
#include "engine/scene/world.h"
#include "game/register.h"

namespace wyrm::tool {

namespace {

int RunCompile(std::span<const std::string_view> args, Io& io);

const Command kCompile{"compile", "compile --out DIR [--assets DIR]",
                       "write every scene's compiled form for the game's first load", &RunCompile};
WYRM_TOOL_COMMAND(kCompile);

Status CompileOne(const std::filesystem::path& assets, const std::string& scene, const std::filesystem::path& out) {
  WorldDesc d;
  d.types = &app::AllTypes();
  d.assetRoot = assets;
  d.headless = true;
  World world(d);
  world.log().SetEcho(false);
  game::InstallGameAssets(world);
  AudioDesc audio;
  audio.output = AudioOutput::None;
  InstallAudio(world, audio);
  auto bytes = wyrm::CompileScene(world, scene);
  if (!bytes) return MakeError(bytes.error());
  // Renamed over the old one, so a game reading it never sees half.
  return ReplaceFile(CompiledScenePath(out, scene), bytes.value());
}

int RunCompile(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionDesc kOptions[] = {{"assets", true}, {"out", true}};
  auto parsed = ParseArgs(args, kOptions);
  if (!parsed) return UsageError(io, kCompile, parsed.error());
  if (!parsed->positional.empty()) return UsageError(io, kCompile, "no positional arguments are taken");
  if (!parsed->Value("out")) return UsageError(io, kCompile, "--out DIR is required");
  const std::filesystem::path assets = parsed->Value("assets").value_or(app::DefaultAssetsDir().string());
  const std::filesystem::path out = *parsed->Value("out");
  std::vector<std::string> scenes;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(assets / "scenes", ec))
    if (e.is_regular_file() && e.path().extension() == ".json") scenes.push_back("scenes/" + e.path().filename().string());
  if (ec) {
    io.err << "wyrm-tool compile: " << (assets / "scenes").string() << ": " << ec.message() << "\n";
    return kExitFailure;
  }
  int failures = 0;
  for (const std::string& scene : scenes) {
    if (Status s = CompileOne(assets, scene, out); !s) {
      // No file is better than a stale one: the game then reads the JSON.
      std::filesystem::remove(CompiledScenePath(out, scene), ec);
      io.err << "wyrm-tool compile: " << scene << ": " << s.error() << "\n";
      ++failures;
    }
  }
  return failures ? kExitFailure : kExitOk;
}

}  // namespace

}  // namespace wyrm::tool
