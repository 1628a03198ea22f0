// Records as text: any struct with Fields(FieldVisitor&) written as a JSON
// object (keys in declaration order) and read back. For saved game data and
// data files, where missing keys keep their defaults, unknown keys are
// ignored (older or newer writers), and a value of the wrong kind is an
// error naming the key path.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/scene/fields.h"

namespace wyrm {

/// `record` visits one struct's fields (see RecordOf).
std::string WriteRecordText(StructAccess& record);
/// `what` names the text in errors (a file or a save key). References are
/// not records: a record field of Ref kind is an error.
Status ReadRecordText(std::string_view text, StructAccess& record, std::string_view what);

/// Adapts one struct for the two calls above.
template <class S>
struct RecordOf final : StructAccess {
  S& s;
  explicit RecordOf(S& x) : s(x) {}
  size_t size() const override { return 1; }
  bool isList() const override { return false; }
  void resize(size_t) override {}
  void Visit(size_t, FieldVisitor& v) override { s.Fields(v); }
};

template <class S>
std::string WriteRecord(S& s) {
  RecordOf<S> r(s);
  return WriteRecordText(r);
}
template <class S>
Status ReadRecord(std::string_view text, S& s, std::string_view what) {
  RecordOf<S> r(s);
  return ReadRecordText(text, r, what);
}

}  // namespace wyrm
