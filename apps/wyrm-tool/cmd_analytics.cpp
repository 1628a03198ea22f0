// wyrm-tool analytics: the analytics outbox as JSON lines.
#include <nlohmann/json.hpp>

#include <ostream>

#include "apps/wyrm-tool/args.h"
#include "apps/wyrm-tool/store_access.h"
#include "apps/wyrm-tool/tool.h"

namespace wyrm::tool {
namespace {

// Declared ahead because kAnalytics stores this function's address, while the body needs
// kAnalytics for its usage errors.
int RunAnalytics(std::span<const std::string_view> args, Io& io);

const Command kAnalytics{"analytics", "analytics [--unsent] [--data-dir D]",
                         "print the analytics outbox, one JSON object per line", &RunAnalytics};
WYRM_TOOL_COMMAND(kAnalytics);

int RunAnalytics(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionDesc kOptions[] = {{"data-dir", true}, {"unsent", false}};
  auto parsed = ParseArgs(args, kOptions);
  if (!parsed) return UsageError(io, kAnalytics, parsed.error());
  if (!parsed->positional.empty()) {
    return UsageError(io, kAnalytics, "unexpected argument '" + parsed->positional[0] + "'");
  }
  auto dir = ResolveDataDir(parsed->Value("data-dir"));
  if (!dir) {
    io.err << "wyrm-tool analytics: " << dir.error() << "\n";
    return kExitFailure;
  }
  auto store = OpenForReading(*dir);
  if (!store) {
    io.err << "wyrm-tool analytics: " << store.error() << "\n";
    return kExitFailure;
  }
  // Opening can succeed and still give a null store; that counts as an empty outbox, so nothing is
  // printed and the command succeeds.
  if (!*store) return kExitOk;
  auto rows = (*store)->ReadOutbox(parsed->Has("unsent"));
  if (!rows) {
    io.err << "wyrm-tool analytics: " << rows.error() << "\n";
    return kExitFailure;
  }
  for (const OutboxRow& r : *rows) {
    nlohmann::json line = {{"id", r.id}, {"time", r.time}, {"kind", r.kind}, {"name", r.name}, {"sent", r.sent}};
    // The payload is JSON we wrote; a hand-edited one is shown as text.
    auto payload = nlohmann::json::parse(r.payload, nullptr, false);
    // A payload that parses is nested as JSON, so {"a":1} prints as "payload":{"a":1}; text such
    // as {a prints as the string "{a". Parsing without exceptions is what makes the discarded test
    // possible.
    line["payload"] = payload.is_discarded() ? nlohmann::json(r.payload) : payload;
    // Indent -1 keeps each object on one line. The replace handler puts U+FFFD in place of invalid
    // UTF-8; the default handler would throw and end the listing midway.
    io.out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return kExitOk;
}

}  // namespace
}  // namespace wyrm::tool
