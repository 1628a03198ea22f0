/*
 * Turns the words after `prefs` into a PrefsRequest or the first usage error found. ParseArgs
 * separates options from positional words; the first positional word selects the subcommand and
 * the rest are its arguments, counted before they are read.
 */
#include "apps/wyrm-tool/prefs_args.h"

#include "apps/wyrm-tool/args.h"

namespace wyrm::tool {

namespace {
// `list` prints key=value lines: a key must survive that.
Status CheckKey(std::string_view key) {
  if (key.empty()) return MakeError("KEY is empty");
  for (char c : key) {
    // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would be negative
    // there and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return MakeError("KEY holds a control character");
    // A key "a=b" with value 1 would print as "a=b=1", leaving unclear where the key ends.
    if (c == '=') return MakeError("KEY holds '='");
  }
  return {};
}
}  // namespace

Result<PrefsRequest> ParsePrefsArgs(std::span<const std::string_view> args) {
  static constexpr OptionDesc kOptions[] = {{"data-dir", true}, {"yes", false}, {"any-key", false}};
  auto parsed = ParseArgs(args, kOptions);
  if (!parsed) return MakeError(parsed.error());
  const auto& pos = parsed->positional;
  if (pos.empty()) return MakeError("missing subcommand (list, get, set or reset)");

  PrefsRequest r;
  r.dataDir = parsed->Value("data-dir");
  const std::string& sub = pos[0];
  auto expect = [&](size_t n, const char* shape) -> Status {
    // `pos` includes the subcommand itself, hence n + 1: `set` takes two arguments and needs three
    // words.
    if (pos.size() != n + 1) return MakeError("'" + sub + "' takes " + shape);
    return {};
  };
  // An option given to the wrong subcommand is an error rather than ignored.
  if (sub != "reset" && parsed->Has("yes")) return MakeError("--yes belongs to 'reset'");
  if (sub != "set" && parsed->Has("any-key")) return MakeError("--any-key belongs to 'set'");
  r.anyKey = parsed->Has("any-key");
  if (sub == "list") {
    if (Status s = expect(0, "no arguments"); !s) return MakeError(s.error());
    r.op = PrefsRequest::Op::List;
  } else if (sub == "get") {
    if (Status s = expect(1, "one argument: KEY"); !s) return MakeError(s.error());
    r.op = PrefsRequest::Op::Get;
    r.key = pos[1];
  } else if (sub == "set") {
    if (Status s = expect(2, "two arguments: KEY VALUE"); !s) return MakeError(s.error());
    if (Status s = CheckKey(pos[1]); !s) return MakeError(s.error());
    auto v = ParseInt(pos[2]);
    if (!v) return MakeError("VALUE '" + pos[2] + "' is not a whole number in the int range");
    r.op = PrefsRequest::Op::Set;
    r.key = pos[1];
    r.value = *v;
  } else if (sub == "reset") {
    if (Status s = expect(0, "no arguments besides --yes"); !s) return MakeError(s.error());
    // Checked here, so a Reset request is never returned unconfirmed.
    if (!parsed->Has("yes")) return MakeError("reset deletes every preference; confirm with --yes");
    r.op = PrefsRequest::Op::Reset;
  } else {
    return MakeError("unknown subcommand '" + sub + "'");
  }
  return r;
}

}  // namespace wyrm::tool
