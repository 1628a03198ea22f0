// libFuzzer: `wyrm-tool prefs` argument parsing. The input is the argument
// list, split at NUL bytes. Parsing must never crash, and what it accepts
// must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/wyrm-tool/args.h"
#include "apps/wyrm-tool/prefs_args.h"

using wyrm::tool::ParseInt;
using wyrm::tool::ParsePrefsArgs;
using wyrm::tool::PrefsRequest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  size_t start = 0;
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      args.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  if (input.empty()) args.clear();

  for (std::string_view a : args) {
    if (auto v = ParseInt(a)) {
      // An accepted number prints back to one that parses to the same value.
      if (ParseInt(std::to_string(*v)) != v) std::abort();
    }
  }

  auto r = ParsePrefsArgs(args);
  if (!r) {
    if (r.error().empty()) std::abort();  // a usage error always says why
    return 0;
  }
  bool sawDashDash = false;
  bool sawYes = false;
  for (std::string_view a : args) {
    if (a == "--") sawDashDash = true;
    if (!sawDashDash && a == "--yes") sawYes = true;
  }
  switch (r->op) {
    case PrefsRequest::Op::Reset:
      if (!sawYes) std::abort();  // reset only ever with an explicit --yes
      break;
    case PrefsRequest::Op::Set: {
      // The value came from one of the arguments, verbatim.
      bool found = false;
      for (std::string_view a : args) found = found || ParseInt(a) == r->value;
      if (!found) std::abort();
      break;
    }
    case PrefsRequest::Op::List:
    case PrefsRequest::Op::Get:
      break;
  }
  if (r->dataDir && r->dataDir->empty()) std::abort();
  return 0;
}
