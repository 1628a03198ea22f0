// Strict reading of animation JSON (private to engine/anim): every error
// names the asset and the entry, and unknown keys are errors, because a
// misspelt key silently taking its default is the worst kind of bad data.
#pragma once

#include <fmt/format.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace wyrm {
class AnimationClip;
}

namespace wyrm::jsonutil {

// Each check returns false on failure and leaves the full text in _message, so a parser can chain
// checks with && and return Fail() once at the end. The Opt readers leave `out` untouched when the
// key is absent, so the caller must put the default there first.
class Checker {
 public:
  explicit Checker(std::string_view asset) : _asset(asset) {}

  wyrm::Error Err(std::string_view message) {
    _message = fmt::format("{}: {}", _asset, message);
    return MakeError(_message);
  }
  wyrm::Error Fail() const { return MakeError(_message); }

  // Tests only for keys outside `keys`; a listed key that is absent passes here and is left to the
  // Req and Opt readers.
  bool Object(const nlohmann::json& j, std::string_view where, std::initializer_list<const char*> keys) {
    if (!j.is_object()) return Bad(fmt::format("{} must be an object", where));
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (const char* k : keys) known = known || it.key() == k;
      if (!known) {
        std::string list;
        for (const char* k : keys) list += fmt::format("{}{}", list.empty() ? "" : ", ", k);
        return Bad(fmt::format("{}: unknown key \"{}\" (expected {})", where, it.key(), list));
      }
    }
    return true;
  }
  // The contains test must come first: operator[] on a const json needs the key to exist.
  bool ReqString(const nlohmann::json& j, const char* key, std::string_view where, std::string& out) {
    if (!j.contains(key) || !j[key].is_string()) return Bad(fmt::format("{}: needs a string \"{}\"", where, key));
    out = j[key].get<std::string>();
    return true;
  }
  bool OptString(const nlohmann::json& j, const char* key, std::string_view where, std::string& out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_string()) return Bad(fmt::format("{}: \"{}\" must be a string", where, key));
    out = j[key].get<std::string>();
    return true;
  }
  bool OptBool(const nlohmann::json& j, const char* key, std::string_view where, bool& out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_boolean()) return Bad(fmt::format("{}: \"{}\" must be true or false", where, key));
    out = j[key].get<bool>();
    return true;
  }
  // A literal such as 2.0 is stored as a floating-point number, so it is rejected here although
  // its value is whole.
  bool OptInt(const nlohmann::json& j, const char* key, std::string_view where, int& out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number_integer()) return Bad(fmt::format("{}: \"{}\" must be an integer", where, key));
    out = j[key].get<int>();
    return true;
  }
  // Whole numbers are accepted too, so 1 reads as 1.0.
  bool OptFloat(const nlohmann::json& j, const char* key, std::string_view where, float& out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) return Bad(fmt::format("{}: \"{}\" must be a number", where, key));
    out = j[key].get<float>();
    // A number can be finite as a double yet too large for a float: 1e39 becomes infinity in the
    // conversion and is refused here.
    if (!std::isfinite(out)) return Bad(fmt::format("{}: \"{}\" is not finite", where, key));
    return true;
  }

 private:
  bool Bad(std::string_view message) {
    Err(message);
    return false;
  }
  std::string _asset;
  // Holds the latest failure only, since a later Err overwrites it. It is empty until something
  // fails, so Fail() has meaning only after a check returned false.
  std::string _message;
};

/// The clip reader behind ParseClip, for clips written inline in a controller.
Result<AnimationClip> ParseClipJson(const nlohmann::json& root, std::string_view asset);

}  // namespace wyrm::jsonutil
