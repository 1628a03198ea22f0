// libFuzzer: the saved-text path. Any bytes a savable hands the save system
// come back byte for byte; a savable whose parser rejects its stored text
// never has that text overwritten.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/platform/save_system.h"
#include "engine/platform/store.h"

namespace {

struct Env {
  wyrm::Log log;
  std::unique_ptr<wyrm::Store> store;
  std::unique_ptr<wyrm::SaveSystem> saves;

  Env() {
    log.SetEcho(false);
    // tmpfs when there is one: every save is a synced transaction.
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    auto dir = base / ("wyrm-fuzz-save-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    wyrm::StoreOptions o;
    o.dataDir = dir;
    auto s = wyrm::Store::Open(o, log);
    if (!s) std::abort();
    store = std::move(*s);
    saves = std::make_unique<wyrm::SaveSystem>(*store, log);
  }
};

Env& Get() {
  static Env env;
  return env;
}

std::string Stored(Env& env) {
  auto t = env.saves->StoredText("board");
  if (!t || !*t) std::abort();
  return **t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Env& env = Get();
  const std::string input(reinterpret_cast<const char*>(data), size);

  // A writer saves the input as its text.
  {
    auto reg = env.saves->Register("board", {[&] { return input; }, [](std::string_view) { return wyrm::Status{}; }, {}});
    if (!env.saves->SaveNow()) std::abort();
    if (Stored(env) != input) std::abort();
  }

  // A reader gets it back at set-up and accepts it only if it is JSON.
  std::string received;
  bool handed = false;
  auto reg = env.saves->Register(
      "board", {[] { return std::string("overwritten"); },
                [&](std::string_view t) -> wyrm::Status {
                  handed = true;
                  received = t;
                  auto j = nlohmann::json::parse(t, nullptr, false);
                  if (j.is_discarded()) return wyrm::MakeError("not JSON");
                  return {};
                },
                {}});
  if (!handed || received != input) std::abort();
  const bool valid = !nlohmann::json::parse(input, nullptr, false).is_discarded();
  if (env.saves->IsProtected("board") == valid) std::abort();
  if (!env.saves->SaveNow()) std::abort();
  if (Stored(env) != (valid ? std::string("overwritten") : input)) std::abort();
  return 0;
}
