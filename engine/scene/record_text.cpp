/*
 * Turns a visited struct into JSON text and back. Both directions are field visitors: the struct
 * hands over each field with its name, and the writing visitor stores the value under that name
 * while the reading one looks the name up and assigns what it finds. Nested structs and list
 * elements each get a fresh visitor on their own JSON object. All nested readers share one error
 * string; the first failure fills it, and from then on lookups find nothing, so the remaining
 * fields stay as they were.
 */
#include "engine/scene/record_text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace wyrm {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// Records are shallow; a deeper text is not ours and would only cost stack.
constexpr int kMaxRecordDepth = 64;

// Scans the raw text before the parser builds anything from it. Only nesting is judged: "[}"
// counts as balanced and is left for the parser to refuse. The 64th open bracket still passes, the
// 65th does not.
bool TooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // Whatever follows a backslash is skipped, so an escaped quote does not end the string and
      // brackets after it are still text.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') {
      if (++depth > kMaxRecordDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

class Writer final : public FieldVisitor {
 public:
  explicit Writer(ojson& out) : _out(out) {}
  bool readsOnly() const override { return true; }
  // The default is ignored here and in the other methods: a field equal to its default is written
  // too.
  void Int(std::string_view n, int& v, int) override { _out[std::string(n)] = v; }
  void Float(std::string_view n, float& v, float) override { _out[std::string(n)] = v; }
  void Bool(std::string_view n, bool& v, bool) override { _out[std::string(n)] = v; }
  void String(std::string_view n, std::string& v, std::string_view) override { _out[std::string(n)] = v; }
  void Vector(std::string_view n, float* v, int k, const float*) override {
    ojson a = ojson::array();
    for (int i = 0; i < k; ++i) a.push_back(v[i]);
    _out[std::string(n)] = std::move(a);
  }
  void IntList(std::string_view n, std::vector<int>& v) override { _out[std::string(n)] = v; }
  void FloatList(std::string_view n, std::vector<float>& v) override { _out[std::string(n)] = v; }
  void StringList(std::string_view n, std::vector<std::string>& v) override { _out[std::string(n)] = v; }
  void Vec3List(std::string_view n, std::vector<Vec3>& v) override {
    ojson a = ojson::array();
    // The inner braces build an array, so the vector (1, 2, 3) is appended as [1,2,3].
    for (auto& p : v) a.push_back({p.x, p.y, p.z});
    _out[std::string(n)] = std::move(a);
  }
  // References name live objects of one run; a record never carries them.
  void Reference(std::string_view n, RefBase&, const TypeInfo*) override { _out[std::string(n)] = nullptr; }
  void ReferenceList(std::string_view n, RefListAccess&, const TypeInfo*) override {
    _out[std::string(n)] = ojson::array();
  }
  void Struct(std::string_view n, StructAccess& s) override { _out[std::string(n)] = Write(s); }

  static ojson Write(StructAccess& s) {
    if (s.isList()) {
      ojson a = ojson::array();
      for (size_t i = 0; i < s.size(); ++i) a.push_back(One(s, i));
      return a;
    }
    return One(s, 0);
  }

 private:
  static ojson One(StructAccess& s, size_t i) {
    ojson e = ojson::object();
    Writer w(e);
    s.Visit(i, w);
    return e;
  }
  ojson& _out;
};

// Reads one JSON object into one struct. A missing key leaves the field's current value; the
// defaults passed in are not applied.
class Reader final : public FieldVisitor {
 public:
  Reader(const json& j, std::string path, std::string& error) : _j(j), _path(std::move(path)), _error(error) {}

  void Int(std::string_view n, int& v, int) override {
    if (const json* j = Get(n)) {
      // Going through double accepts 3.0 as 3 and refuses 3.5, which differs from its floor. Both
      // int limits are exact in a double, so 2147483648 is refused before the cast.
      double d = j->is_number() ? j->get<double>() : std::nan("");
      if (!j->is_number() || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
          d > std::numeric_limits<int>::max())
        return Err(n, "expected an integer");
      v = static_cast<int>(d);
    }
  }
  void Float(std::string_view n, float& v, float) override {
    if (const json* j = Get(n)) {
      // The range is tested as a double, before narrowing: 1e39 is finite there but too large for
      // a float.
      if (!j->is_number() || !std::isfinite(j->get<double>()) ||
          std::fabs(j->get<double>()) > std::numeric_limits<float>::max())
        return Err(n, "expected a finite number");
      v = j->get<float>();
    }
  }
  void Bool(std::string_view n, bool& v, bool) override {
    if (const json* j = Get(n)) {
      if (!j->is_boolean()) return Err(n, "expected true or false");
      v = j->get<bool>();
    }
  }
  void String(std::string_view n, std::string& v, std::string_view) override {
    if (const json* j = Get(n)) {
      if (!j->is_string()) return Err(n, "expected a text");
      v = j->get<std::string>();
    }
  }
  void Vector(std::string_view n, float* v, int k, const float*) override {
    if (const json* j = Get(n)) {
      if (!j->is_array() || static_cast<int>(j->size()) != k) return Err(n, fmt::format("expected {} numbers", k));
      for (int i = 0; i < k; ++i) {
        const json& e = (*j)[static_cast<size_t>(i)];
        if (!e.is_number() || !std::isfinite(e.get<double>())) return Err(n, fmt::format("expected {} numbers", k));
        v[i] = e.get<float>();
      }
    }
  }
  template <class T, class Ok>
  void List(std::string_view n, std::vector<T>& v, Ok ok, const char* what) {
    if (const json* j = Get(n)) {
      if (!j->is_array()) return Err(n, std::string("expected a list of ") + what);
      std::vector<T> out;
      out.reserve(j->size());
      for (auto& e : *j) {
        if (!ok(e)) return Err(n, std::string("expected a list of ") + what);
        out.push_back(e.template get<T>());
      }
      // Elements collect in a separate vector and replace the field only once all have passed, so
      // [1, 2, "x"] leaves the old list whole.
      v = std::move(out);
    }
  }
  void IntList(std::string_view n, std::vector<int>& v) override {
    // Stricter than the single integer: 3.0 is parsed as a floating-point number and refused here.
    List(n, v, [](const json& e) { return e.is_number_integer(); }, "integers");
  }
  void FloatList(std::string_view n, std::vector<float>& v) override {
    List(n, v, [](const json& e) { return e.is_number() && std::isfinite(e.get<double>()); }, "numbers");
  }
  void StringList(std::string_view n, std::vector<std::string>& v) override {
    List(n, v, [](const json& e) { return e.is_string(); }, "texts");
  }
  void Vec3List(std::string_view n, std::vector<Vec3>& v) override {
    if (const json* j = Get(n)) {
      std::vector<Vec3> out;
      if (!j->is_array()) return Err(n, "expected a list of [x, y, z]");
      for (auto& e : *j) {
        // The size test must come first, since indexing a const JSON array is unchecked.
        if (!e.is_array() || e.size() != 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_number())
          return Err(n, "expected a list of [x, y, z]");
        out.emplace_back(e[0].get<float>(), e[1].get<float>(), e[2].get<float>());
      }
      v = std::move(out);
    }
  }
  void Reference(std::string_view n, RefBase&, const TypeInfo*) override {
    // The key's presence is the error, whatever its value, null included.
    if (Get(n)) Err(n, "references are not stored in records");
  }
  void ReferenceList(std::string_view n, RefListAccess&, const TypeInfo*) override {
    if (Get(n)) Err(n, "references are not stored in records");
  }
  void Struct(std::string_view n, StructAccess& s) override {
    const json* j = Get(n);
    if (!j) return;
    Read(*j, s, Path(n), _error);
  }

  static void Read(const json& j, StructAccess& s, const std::string& path, std::string& error) {
    if (s.isList()) {
      if (!j.is_array()) {
        if (error.empty()) error = fmt::format("{}: expected a list of objects", path.empty() ? "the record" : path);
        return;
      }
      // The list takes the text's length before any element is visited, so each index exists; the
      // loop ends at the first error.
      s.resize(j.size());
      for (size_t i = 0; i < j.size() && error.empty(); ++i) One(j[i], s, i, fmt::format("{}[{}]", path, i), error);
    } else {
      One(j, s, 0, path, error);
    }
  }

 private:
  static void One(const json& j, StructAccess& s, size_t i, const std::string& path, std::string& error) {
    if (!j.is_object()) {
      if (error.empty()) error = fmt::format("{}: expected an object", path.empty() ? "the record" : path);
      return;
    }
    Reader r(j, path, error);
    s.Visit(i, r);
  }
  // A key holding null counts as found, so it meets the caller's type check instead of being
  // treated as missing.
  const json* Get(std::string_view n) const {
    if (!_error.empty()) return nullptr;
    auto it = _j.find(n);
    return it == _j.end() ? nullptr : &*it;
  }
  // Inside "items[2]", the field "hp" becomes "items[2].hp"; at the top level the name stands
  // alone.
  std::string Path(std::string_view n) const { return _path.empty() ? std::string(n) : _path + "." + std::string(n); }
  void Err(std::string_view n, const char* what) { Err(n, std::string(what)); }
  void Err(std::string_view n, const std::string& what) {
    if (_error.empty()) _error = fmt::format("\"{}\": {}", Path(n), what);
  }

  const json& _j;
  std::string _path;
  std::string& _error;
};

}  // namespace

std::string WriteRecordText(StructAccess& record) { return Writer::Write(record).dump(); }

Status ReadRecordText(std::string_view text, StructAccess& record, std::string_view what) {
  if (TooDeep(text)) return MakeError(fmt::format("{}: nested deeper than {} levels", what, kMaxRecordDepth));
  // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return MakeError(fmt::format("{}: not valid JSON", what));
  std::string error;
  Reader::Read(j, record, "", error);
  // Fields read before the failing one keep their new values.
  if (!error.empty()) return MakeError(fmt::format("{}: {}", what, error));
  return {};
}

}  // namespace wyrm
