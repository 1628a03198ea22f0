/*
 * Splits a command's arguments into positional strings and name/value options, checked against the
 * table of options that command accepts. ParseArgs makes one pass from left to right and returns
 * at the first error, so a caller gets either a complete ParsedArgs or a message. Has and Value
 * then search that result by name, and ParseInt is a separate strict conversion that reports
 * failure as nullopt.
 */
#include "apps/wyrm-tool/args.h"

#include <charconv>

namespace wyrm::tool {

bool ParsedArgs::Has(std::string_view name) const {
  for (auto& [n, v] : options)
    if (n == name) return true;
  return false;
}

std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
  for (auto& [n, v] : options)
    if (n == name) return v;
  return std::nullopt;
}

Result<ParsedArgs> ParseArgs(std::span<const std::string_view> args, std::span<const OptionDesc> known) {
  ParsedArgs out;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // Once "--" has been seen even "--x" lands here, and so does a lone "-".
    if (optionsEnded || a.size() < 2 || a.substr(0, 2) != "--") {
      out.positional.emplace_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view body = a.substr(2);
    std::optional<std::string_view> inlineValue;
    // Only the first '=' splits, so "--out=a=b" gives the name "out" and the value "a=b".
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      inlineValue = body.substr(eq + 1);
      body = body.substr(0, eq);
    }
    const OptionDesc* option = nullptr;
    for (const OptionDesc& o : known)
      if (o.name == body) option = &o;
    if (!option) return MakeError("unknown option '" + std::string(a) + "'");
    if (out.Has(body)) return MakeError("option --" + std::string(body) + " given twice");
    std::string value;
    if (option->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size() && args[i + 1].substr(0, 2) != "--") {
        // Advancing i consumes the value, which would otherwise come round again as a positional
        // argument.
        value = args[++i];
      } else if (i + 1 < args.size()) {
        return MakeError("option --" + std::string(body) + " needs a value, not the option '" +
                         std::string(args[i + 1]) + "' (write --" + std::string(body) + "=VALUE for a value " +
                         "that starts with --)");
      } else {
        return MakeError("option --" + std::string(body) + " needs a value");
      }
      // Catches "--name=" as well as an empty next argument, so an empty string in options can
      // only belong to a flag.
      if (value.empty()) return MakeError("option --" + std::string(body) + " needs a non-empty value");
    } else if (inlineValue) {
      return MakeError("option --" + std::string(body) + " takes no value");
    }
    out.options.emplace_back(std::string(body), std::move(value));
  }
  return out;
}

std::optional<int> ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // from_chars stops quietly at the first character it cannot use: "12x" yields 12 with end at the
  // 'x', so end must be compared too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace wyrm::tool
