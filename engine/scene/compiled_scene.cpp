/*
 * Saves a built scene as one binary block and restores its description and prototype from it.
 * CompileScene loads and builds the scene, then WriteCompiledScene serialises it through Writer
 * and Out; ReadCompiledScene checks the head and the checksum and leaves the body to Decode, which
 * uses Reader and In. The fields carry no tags, so both sides must keep the same order and widths,
 * and a change to one needs the same change in the other. A key hashed from the sources and
 * behaviour types tells a stale file from a damaged one, which the closing checksum catches.
 */
#include "engine/scene/compiled_scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <type_traits>
#include <unordered_map>

#include "engine/scene/assets.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/scene_prototype.h"
#include "engine/scene/shared_list.h"
#include "engine/scene/type_info.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {

constexpr char kMagic[8] = {'w', 'y', 'r', 'm', 's', 'c', 'n', '\0'};
// Bumped whenever what is written, or how the JSON reader turns a file
// into values, changes.
constexpr uint32_t kVersion = 2;
// Struct fields inside struct fields; the files are far shallower.
constexpr int kMaxProgramDepth = 64;

// Stored in an op's flags byte above the list bit: Texts on a list op gives 1 | 2 << 1 = 5, the
// highest value the reader accepts.
enum class WholeKind : uint8_t { None, Struct, Texts };

// Bytes go out in the machine's own representation, with no conversion of byte order, and In
// copies them back the same way.
class Out {
 public:
  std::string bytes;
  // The width written is that of T, so sizes and enums are cast to a fixed-width type first, and
  // In::Get must be called with a type of the same width.
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void Put(const T& v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void Str(std::string_view s) {
    Put(static_cast<uint32_t>(s.size()));
    bytes.append(s);
  }
  // Strings need a length each, because their own bytes hold pointers: {"ab", "c"} becomes 4 + (4
  // + 2) + (4 + 1) = 15 bytes. Other elements are copied as one run.
  template <class T>
  void Vec(const std::vector<T>& v) {
    Put(static_cast<uint32_t>(v.size()));
    if constexpr (std::is_same_v<T, std::string>) {
      for (auto& s : v) Str(s);
    } else {
      bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
  }
};

// A cursor over bytes it does not own. Failure sticks: the first read past the end sets _bad, and
// later reads yield default or empty values without moving, so a caller may read a run of fields
// and test bad() once. Values read before that test may be mere defaults.
class In {
 public:
  In(const char* p, const char* end) : _p(p), _end(end) {}
  bool bad() const { return _bad; }
  bool done() const { return _p == _end; }
  template <class T>
    requires std::is_trivially_copyable_v<T>
  T Get() {
    T v{};
    // Take has already moved the cursor, so the value lies just behind it. It is copied out
    // because nothing in the file is aligned.
    if (Take(sizeof v)) std::memcpy(&v, _p - sizeof v, sizeof v);
    return v;
  }
  // The view points into the file's bytes and lasts only as long as they do; Str makes an owned
  // copy.
  std::string_view View() {
    auto n = Get<uint32_t>();
    if (!Take(n)) return {};
    return {_p - n, n};
  }
  std::string Str() { return std::string(View()); }
  /// A count of items of at least `each` bytes that the rest can hold.
  uint32_t Count(size_t each) {
    // Checked before callers resize by it, so a corrupt count can't demand a huge allocation. With
    // 100 bytes left and each = 8, a count of 12 passes and 13 fails. `each` must not exceed an
    // item's smallest encoding, or valid files would be refused.
    auto n = Get<uint32_t>();
    if (static_cast<size_t>(_end - _p) / (each ? each : 1) < n) _bad = true;
    return _bad ? 0 : n;
  }
  template <class T>
  void Vec(std::vector<T>& v) {
    if constexpr (std::is_same_v<T, std::string>) {
      v.resize(Count(sizeof(uint32_t)));
      for (auto& s : v) s = Str();
    } else {
      v.resize(Count(sizeof(T)));
      if (!v.empty() && Take(v.size() * sizeof(T))) std::memcpy(v.data(), _p - v.size() * sizeof(T), v.size() * sizeof(T));
    }
  }
  void Fail() { _bad = true; }

 private:
  bool Take(size_t n) {
    // Comparing the remaining length with n, instead of forming _p + n, keeps a huge n from
    // pushing the pointer beyond the buffer.
    if (_bad || static_cast<size_t>(_end - _p) < n) return _bad = true, false;
    _p += n;
    return true;
  }
  const char* _p;
  const char* _end;
  bool _bad = false;
};

// Values shared between ops are written as an index only. Their bodies are collected in textLists
// and wholes, and WriteCompiledScene must write those out afterwards.
struct Writer {
  Out out;
  // Values kept whole, by the block the build made: ops that shared one
  // share its entry.
  std::unordered_map<const void*, uint32_t> wholeAt;
  // Points at ops inside the prototype, which must stay in place until the bodies are written.
  std::vector<const FieldOp*> wholes;
  bool missingElements = false;

  void Program(const FieldProgram& p) {
    out.Put(static_cast<uint32_t>(p.ops.size()));
    for (const FieldOp& op : p.ops) Op(op);
  }
  void Op(const FieldOp& op) {
    using K = FieldOp::Kind;
    // wholeType is looked at only when the op keeps something whole; a whole value that is not a
    // list of texts is taken to be a struct.
    const bool texts = op.whole && *op.wholeType == typeid(SharedList<std::string>);
    const WholeKind whole = texts ? WholeKind::Texts : op.whole ? WholeKind::Struct : WholeKind::None;
    out.Put(op.visit);
    out.Put(static_cast<uint8_t>(op.kind));
    out.Put(static_cast<uint8_t>(op.list | static_cast<uint8_t>(whole) << 1));
    out.Str(op.name);
    switch (op.kind) {
      case K::Int:
      case K::Bool: out.Put(op.i); break;
      case K::Float: out.Put(op.f[0]); break;
      case K::Vector:
        out.Put(op.i);
        for (int k = 0; k < op.i && k < 4; ++k) out.Put(op.f[k]);
        break;
      case K::String: out.Str(op.text()); break;
      case K::IntList: out.Vec(op.ints()); break;
      case K::FloatList: out.Vec(op.floats()); break;
      case K::Vec3List: out.Vec(op.vecs()); break;
      case K::StringList:
        if (texts) out.Put(Shared(textAt, textLists, op));
        else out.Vec(op.strings());
        break;
      case K::Reference:
      case K::ReferenceList: out.Vec(op.refs()); break;
      case K::Struct:
        out.Put(op.i);
        if (whole == WholeKind::Struct) {
          // A struct's value is made again from its fields' programs by the
          // first build; the programs are written once per shared value.
          if (op.elems().size() != static_cast<size_t>(op.i)) missingElements = true;
          out.Put(Shared(wholeAt, wholes, op));
        } else {
          out.Put(static_cast<uint32_t>(op.elems().size()));
          for (const FieldProgram& e : op.elems()) Program(e);
        }
        break;
    }
  }
  // The entry of the value `op` keeps whole, added the first time.
  static uint32_t Shared(std::unordered_map<const void*, uint32_t>& at, std::vector<const FieldOp*>& list,
                         const FieldOp& op) {
    // The index is the list's size before the push, so an entry's number is also its position in
    // the list. The key is the block's address: equal values in separate blocks get separate
    // entries.
    auto [it, added] = at.try_emplace(op.whole.get(), static_cast<uint32_t>(list.size()));
    if (added) list.push_back(&op);
    return it->second;
  }
  // Texts are numbered apart from structs because their table is written before the programs and
  // the structs' table after them.
  std::unordered_map<const void*, uint32_t> textAt;
  std::vector<const FieldOp*> textLists;
};

// Mirrors Writer's Op and checks the kinds, counts and indices it reads. `texts` must be filled
// before the first Program call. The structs' table comes later in the file, so Reader only
// records in `wholes` how long that table has to be.
struct Reader {
  In& in;
  size_t objects;
  // One shared block per list of texts the build shared.
  std::vector<std::shared_ptr<const void>> texts;
  size_t wholes = 0;  // one past the highest value kept whole named

  bool Program(FieldProgram& p, int depth) {
    // The file decides how deep this recursion goes, so the limit protects the stack: depth 64 is
    // still read, 65 fails.
    if (depth > kMaxProgramDepth) return false;
    // An op takes 4 + 1 + 1 + 4 = 10 bytes before its value, so a minimum of 8 can't refuse a
    // valid program.
    p.ops.resize(in.Count(8));
    for (FieldOp& op : p.ops)
      if (!Op(op, depth)) return false;
    return !in.bad();
  }
  bool Op(FieldOp& op, int depth) {
    using K = FieldOp::Kind;
    op.visit = in.Get<uint32_t>();
    const auto kind = in.Get<uint8_t>();
    const auto flags = in.Get<uint8_t>();
    // Flags of 6 or more would give a WholeKind of 3, which does not exist.
    if (kind > static_cast<uint8_t>(K::Struct) || flags > 5) return false;
    op.kind = static_cast<K>(kind);
    op.list = (flags & 1) != 0;
    const auto whole = static_cast<WholeKind>(flags >> 1);
    if ((whole == WholeKind::Texts && op.kind != K::StringList) || (whole == WholeKind::Struct && op.kind != K::Struct))
      return false;
    op.name = in.View();
    switch (op.kind) {
      case K::Int:
      case K::Bool: op.i = in.Get<int>(); break;
      case K::Float: op.f[0] = in.Get<float>(); break;
      case K::Vector:
        op.i = in.Get<int>();
        // Tested before the loop, because op.i decides how far into op.f the loop writes.
        if (op.i < 0 || op.i > 4) return false;
        for (int k = 0; k < op.i; ++k) op.f[k] = in.Get<float>();
        break;
      case K::String: op.text() = in.View(); break;
      case K::IntList: in.Vec(op.ints()); break;
      case K::FloatList: in.Vec(op.floats()); break;
      case K::Vec3List: in.Vec(op.vecs()); break;
      case K::StringList:
        if (whole == WholeKind::Texts) {
          const auto at = in.Get<uint32_t>();
          if (at >= texts.size()) return false;
          // Ops naming the same entry receive the same block, which restores the sharing the build
          // had.
          op.whole = texts[at];
          op.wholeType = &typeid(SharedList<std::string>);
        } else {
          in.Vec(op.strings());
        }
        break;
      case K::Reference:
      case K::ReferenceList:
        in.Vec(op.refs());
        // The object count is widened to int64_t so that the comparison stays signed and -1, which
        // is allowed, does not turn into a huge unsigned number.
        for (const ProtoRef& r : op.refs())
          if (r.object < -1 || r.object >= static_cast<int64_t>(objects) || r.slot < -1) return false;
        if (op.kind == K::Reference && op.refs().size() != 1) return false;
        break;
      case K::Struct:
        op.i = in.Get<int>();
        if (whole == WholeKind::Struct) {
          // Stored signed, so file values from 2^31 up turn negative and are refused. An index of
          // 7 raises `wholes` to 8, meaning the table needs at least 8 entries.
          op.wholeAt = static_cast<int32_t>(in.Get<uint32_t>());
          if (op.wholeAt < 0) return false;
          wholes = std::max(wholes, static_cast<size_t>(op.wholeAt) + 1);
        } else {
          op.elems().resize(in.Count(4));
          for (FieldProgram& e : op.elems())
            if (!Program(e, depth + 1)) return false;
        }
        break;
    }
    return !in.bad();
  }
};

}  // namespace

// Takes 32-byte blocks over four lanes, folds the lanes, then adds whole 8-byte words and a last
// partial word. For 45 bytes that is one block, one word and 5 tail bytes. The size goes into a
// lane's start, so inputs that differ only in trailing zero bytes still start from different
// states. Any change to the arithmetic makes existing files fail their checksum.
uint64_t HashBytes(const void* data, size_t size, uint64_t seed) {
  constexpr uint64_t kMul = 0xff51afd7ed558ccdull;
  const auto* p = static_cast<const unsigned char*>(data);
  auto mix = [](uint64_t h, uint64_t w) {
    h ^= w;
    h *= kMul;
    // Multiplication carries only towards the high bits; the shift brings them back down to the
    // low ones.
    return h ^ (h >> 32);
  };
  auto word = [p](size_t at) {
    uint64_t w;
    std::memcpy(&w, p + at, 8);
    return w;
  };
  // Four lanes side by side: megabytes are hashed at every load.
  uint64_t lane[4] = {seed ^ 0x9e3779b97f4a7c15ull, seed + size, ~seed, seed * kMul + 1};
  size_t i = 0;
  for (; i + 32 <= size; i += 32)
    for (size_t k = 0; k < 4; ++k) lane[k] = mix(lane[k], word(i + 8 * k));
  uint64_t h = mix(mix(mix(lane[0], lane[1]), lane[2]), lane[3]);
  for (; i + 8 <= size; i += 8) h = mix(h, word(i));
  uint64_t tail = 0;
  for (size_t k = 0; i + k < size; ++k) tail |= static_cast<uint64_t>(p[i + k]) << (8 * k);
  h = mix(h, tail);
  h ^= h >> 29;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 32);
}

// Each hash seeds the next, so the key depends on the registry's order as well as on each type's
// name and size.
uint64_t FieldLayoutKey(const TypeRegistry& types) {
  uint64_t h = kVersion;
  for (const TypeInfo* t : types.all()) {
    h = HashBytes(t->name.data(), t->name.size(), h);
    h = HashBytes(&t->size, sizeof t->size, h);
  }
  return h;
}

// Chains every source's path and contents in list order, so renaming or reordering sources changes
// the key as an edit does. The first unreadable source ends it with an error.
Result<uint64_t> SourcesKey(const AssetCache& assets, const std::vector<std::string>& sources, const TypeRegistry& types) {
  uint64_t h = FieldLayoutKey(types);
  for (const std::string& s : sources) {
    auto text = assets.ReadText(s);
    if (!text) return MakeError(text.error());
    h = HashBytes(s.data(), s.size(), h);
    h = HashBytes(text.value().data(), text.value().size(), h);
  }
  return h;
}

// The extension is appended, not swapped: "a.json" becomes "a.json.bin".
std::filesystem::path CompiledScenePath(const std::filesystem::path& dir, const std::string& scene) {
  return dir / (scene + ".bin");
}

// Version, key and sources come first so that the reader can judge them without decoding the body.
// Decode must read everything after them in exactly the order written here.
Result<std::string> WriteCompiledScene(const SceneDesc& desc, const ScenePrototype& proto,
                                       const std::vector<std::string>& sources, uint64_t key) {
  if (!proto.compiled) return MakeError(desc.file + ": only a scene that built can be compiled");
  Writer w;
  Out& o = w.out;
  o.bytes.append(kMagic, sizeof kMagic);
  o.Put(kVersion);
  o.Put(key);
  o.Vec(sources);
  o.Str(desc.file);
  o.Str(desc.settings.dump());
  o.Put(desc.scopeCount);
  o.Put(static_cast<uint64_t>(desc.objectCount));
  o.Put(desc.depth);
  // Types by name, each once.
  std::vector<std::string> typeNames;
  std::unordered_map<const TypeInfo*, uint32_t> typeAt;
  // Behaviours of types A, B, A give the names {A, B} and the indices 0, 1, 0.
  for (const ProtoBehaviour& b : proto.behaviours)
    if (typeAt.try_emplace(b.type, static_cast<uint32_t>(typeNames.size())).second) typeNames.push_back(b.type->name);
  o.Vec(typeNames);
  o.Str(proto.text);
  o.Put(static_cast<uint32_t>(proto.objects.size()));
  for (const ProtoObject& p : proto.objects) {
    o.Put(p.parent);
    o.Put(p.firstBehaviour);
    o.Put(p.behaviourCount);
    o.Put(p.childCount);
    o.Put(p.nameAt), o.Put(p.nameSize), o.Put(p.tagAt), o.Put(p.tagSize), o.Put(p.tagId);
    o.Put(p.layer);
    o.Put(static_cast<uint8_t>(p.active));
    o.Put(p.position), o.Put(p.rotation), o.Put(p.scale);
  }
  o.Vec(proto.roots);
  o.Vec(proto.ends);
  o.Vec(proto.closed);
  // The behaviours' programs, then the values kept whole they name (which
  // may name more: a struct kept whole inside one).
  Writer programs;
  programs.out.Put(static_cast<uint32_t>(proto.behaviours.size()));
  for (const ProtoBehaviour& b : proto.behaviours) {
    programs.out.Put(typeAt[b.type]);
    programs.out.Put(static_cast<uint8_t>(b.enabled));
    programs.out.Put(static_cast<uint8_t>(b.hasOverrides));
    programs.out.Put(static_cast<uint8_t>(b.hasReferences));
    programs.Program(b.fields);
    programs.Program(b.overrides);
  }
  // The bytes are set aside but the same Writer goes on, because the struct bodies must share its
  // numbering of structs and text lists. clear() puts the moved-from string back into a known
  // state.
  const std::string behaviours = std::move(programs.out.bytes);
  programs.out.bytes.clear();
  // The list can grow inside this loop: if entry 0 holds a struct kept as entry 1, writing 0
  // appends 1 and the loop goes on to it. The size is therefore read again on each pass, and `op`
  // refers to the prototype's op rather than to a slot of the vector, which may reallocate.
  for (size_t k = 0; k < programs.wholes.size(); ++k) {
    const FieldOp& op = *programs.wholes[k];
    programs.out.Put(static_cast<uint8_t>(op.list));
    programs.out.Put(static_cast<uint32_t>(op.elems().size()));
    for (const FieldProgram& e : op.elems()) programs.Program(e);
  }
  // Tested only now because nested structs in the loop above can set the flag too.
  if (programs.missingElements)
    return MakeError(desc.file + ": a value kept whole was built without its fields recorded (keepElements)");
  // The text lists every program shares go first: the reader makes each
  // block once, before the programs naming them.
  o.Put(static_cast<uint32_t>(programs.textLists.size()));
  for (const FieldOp* op : programs.textLists) o.Vec(SharedList<std::string>::ItemsOf(op->whole.get()));
  o.bytes += behaviours;
  o.Put(static_cast<uint32_t>(programs.wholes.size()));
  o.bytes += programs.out.bytes;
  // Must come last: the reader hashes everything before the final 8 bytes.
  const uint64_t sum = HashBytes(o.bytes.data(), o.bytes.size());
  o.Put(sum);
  return std::move(o.bytes);
}

// The library must be keeping elements while the scene is loaded and its prototype made, since the
// writer needs the recorded fields of structs kept whole. The build has to succeed before writing,
// because WriteCompiledScene accepts only a built prototype.
Result<std::string> CompileScene(World& world, const std::string& scene) {
  TemplateLibrary& lib = world.templates();
  lib.SetKeepElements(true);
  auto desc = lib.LoadScene(scene);
  ScenePrototype* made = desc ? &lib.PrototypeOf(*desc.value()) : nullptr;
  // Switched off before the error return, so that a failed load does not leave the library in this
  // mode.
  lib.SetKeepElements(false);
  if (!desc) return MakeError(desc.error());
  ScenePrototype& proto = *made;
  // A prototype made earlier with the switch off comes back without the recorded elements, and
  // switching it on now can't add them.
  if (!proto.keepElements) return MakeError(scene + ": already built in this World without what a compiled file needs");
  auto built = world.Build(proto, nullptr, world.scenes().activeSceneId());
  if (!built) return MakeError(built.error());
  auto key = SourcesKey(world.assets(), desc.value()->sources, world.types());
  if (!key) return MakeError(key.error());
  return WriteCompiledScene(*desc.value(), proto, desc.value()->sources, key.value());
}

namespace {

// The file after its key and sources, checked only for being well formed.
CompiledRead Decode(In& in, const TypeRegistry& types) {
  CompiledRead r;
  // Moves r out, so its result has to be returned at once.
  auto corrupt = [&r](std::string why) {
    r.error = std::move(why);
    return std::move(r);
  };
  auto desc = std::make_shared<SceneDesc>();
  desc->file = in.Str();
  // A file cut short before this point arrives as an empty view, which fails to parse as well and
  // is reported here.
  try {
    desc->settings = nlohmann::json::parse(in.View());
  } catch (const nlohmann::json::exception&) {
    return corrupt("its settings are not JSON");
  }
  desc->scopeCount = in.Get<int>();
  desc->objectCount = in.Get<uint64_t>();
  desc->depth = in.Get<int>();
  std::vector<std::string> typeNames;
  in.Vec(typeNames);
  std::vector<const TypeInfo*> typeList;
  // Types are matched by name, so their place in the registry doesn't matter here; each needs a
  // create function to be placed.
  for (const std::string& n : typeNames) {
    const TypeInfo* t = types.Find(n);
    if (!t || !t->create) return corrupt("names a behaviour type \"" + n + "\" that cannot be placed");
    typeList.push_back(t);
  }

  auto proto = std::make_unique<ScenePrototype>(std::vector<ObjectDesc>{});
  ScenePrototype& p = *proto;
  p.file = desc->file;
  p.text = in.Str();
  const uint32_t n = in.Count(64);
  p.objects.resize(n);
  for (uint32_t i = 0; i < n && !in.bad(); ++i) {
    ProtoObject& o = p.objects[i];
    o.parent = in.Get<int32_t>();
    o.firstBehaviour = in.Get<uint32_t>();
    o.behaviourCount = in.Get<uint32_t>();
    o.childCount = in.Get<uint32_t>();
    o.nameAt = in.Get<uint32_t>(), o.nameSize = in.Get<uint32_t>();
    o.tagAt = in.Get<uint32_t>(), o.tagSize = in.Get<uint32_t>();
    o.tagId = in.Get<uint32_t>();
    o.layer = in.Get<int>();
    o.active = in.Get<uint8_t>() != 0;
    o.position = in.Get<Vec3>(), o.rotation = in.Get<Quat>(), o.scale = in.Get<Vec3>();
  }
  in.Vec(p.roots);
  in.Vec(p.ends);
  in.Vec(p.closed);
  if (in.bad()) return corrupt("truncated");
  // Indices a build follows without checking: each must hold.
  if (p.ends.size() != n || p.closed.size() != n || n > kMaxObjectsPerLoad) return corrupt("its object lists disagree");
  std::vector<uint32_t> children(n, 0);
  // Behaviours lie packed in object order: counts of 2, 0, 3 require firstBehaviour values of 0,
  // 2, 2, and the total of 5 must equal the behaviour count read later.
  uint32_t nextBehaviour = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Parents precede their children, and a child's end may not pass its parent's. Root 0 with
    // children 1 and 2, where 2 has child 3, has parents -1, 0, 0, 2 and passes with ends 4, 2, 4,
    // 4. Text offsets are added in 64 bits, since a 32-bit sum could wrap round and look small.
    const ProtoObject& o = p.objects[i];
    if (o.parent >= static_cast<int32_t>(i) || o.parent < -1 || p.ends[i] <= i || p.ends[i] > n ||
        uint64_t{o.nameAt} + o.nameSize > p.text.size() || uint64_t{o.tagAt} + o.tagSize > p.text.size() ||
        o.firstBehaviour != nextBehaviour || o.behaviourCount > 1024 || o.layer < 0 || o.layer > 31)
      return corrupt(fmt::format("its object {} is malformed", i));
    if (o.parent >= 0) {
      ++children[static_cast<size_t>(o.parent)];
      if (p.ends[i] > p.ends[static_cast<size_t>(o.parent)]) return corrupt(fmt::format("its object {} is malformed", i));
    }
    nextBehaviour += o.behaviourCount;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (children[i] != p.objects[i].childCount) return corrupt(fmt::format("its object {} is malformed", i));
  for (uint32_t root : p.roots)
    if (root >= n || p.objects[root].parent != -1) return corrupt("its roots are malformed");

  Reader read{in, n};
  read.texts.resize(in.Count(4));
  for (auto& block : read.texts) {
    std::vector<std::string> items;
    in.Vec(items);
    block = SharedList<std::string>(std::move(items)).block();
  }
  const uint32_t behaviours = in.Count(11);
  if (behaviours != nextBehaviour) return corrupt("its behaviours disagree with its objects");
  p.behaviours.resize(behaviours);
  for (ProtoBehaviour& b : p.behaviours) {
    const auto type = in.Get<uint32_t>();
    // bad() is tested first because a failed read yields 0, which could pass as a valid type
    // index.
    if (in.bad() || type >= typeList.size()) return corrupt("its behaviours are malformed");
    b.type = typeList[type];
    b.enabled = in.Get<uint8_t>() != 0;
    b.hasOverrides = in.Get<uint8_t>() != 0;
    b.hasReferences = in.Get<uint8_t>() != 0;
    if (!read.Program(b.fields, 0) || !read.Program(b.overrides, 0)) return corrupt("its field values are malformed");
  }
  // An entry takes at least 5 bytes: one for the list flag and four for its element count.
  p.wholes.resize(in.Count(5));
  for (ProtoWhole& w : p.wholes) {
    w.list = in.Get<uint8_t>() != 0;
    w.elems.resize(in.Count(4));
    for (FieldProgram& e : w.elems)
      if (!read.Program(e, 1)) return corrupt("its field values are malformed");
  }
  // Entries can name other entries, so the highest index is known only after the whole table is
  // read.
  if (read.wholes > p.wholes.size()) return corrupt("its field values are malformed");
  if (in.bad() || !in.done()) return corrupt("truncated or padded");
  p.fromFile = true;
  p.compiled = true;
  r.scene = CompiledScene{std::move(desc), std::move(proto)};
  return r;
}

}  // namespace

// Returns a scene or an error. `stale` marks a file of another version, or one whose key no longer
// matches or can't be worked out; other failures leave it unset here.
CompiledRead ReadCompiledScene(std::string_view bytes, const AssetCache& assets, const TypeRegistry& types) {
  CompiledRead r;
  auto corrupt = [&r](std::string why) {
    r.error = std::move(why);
    return std::move(r);
  };
  // The minimum is 8 + 4 + 16 = 28 bytes: magic, version, key and checksum. Anything shorter would
  // make the checksum's offset below wrap.
  if (bytes.size() < sizeof kMagic + sizeof(uint32_t) + sizeof(uint64_t) * 2 ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return corrupt("not a compiled scene");
  uint64_t sum;
  std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
  In in(bytes.data() + sizeof kMagic, bytes.data() + bytes.size() - sizeof sum);
  const bool sameVersion = in.Get<uint32_t>() == kVersion;
  const auto key = in.Get<uint64_t>();
  std::vector<std::string> sources;
  if (sameVersion) in.Vec(sources);
  // The checksum and the sources' key take as long as decoding: they are
  // worked out meanwhile, and judged first, as if before it. Decoding a
  // damaged file is safe: every read below is bounds-checked.
  struct Checks {
    bool sound = false;
    Result<uint64_t> now = MakeError("not keyed");
  };
  // Taken before Decode moves the same cursor, so that a failure in the body isn't mistaken for
  // one in the head.
  const bool headWhole = !in.bad();
  // May run on another thread while Decode works, and holds `sources` by reference, so the list
  // must not change until get() returns. The sources are read only when the checksum matches, so
  // paths from a damaged file are not followed.
  auto check = [&bytes, sum, &sources, &assets, &types, keyed = sameVersion && headWhole] {
    Checks c;
    c.sound = HashBytes(bytes.data(), bytes.size() - sizeof sum) == sum;
    if (c.sound && keyed) c.now = SourcesKey(assets, sources, types);
    return c;
  };
  // Declared after `sources`: should Decode throw, the destructor of a future from std::async
  // waits for its thread while the list still exists.
  std::future<Checks> checking;
  try {
    checking = std::async(std::launch::async, check);
  } catch (const std::system_error&) {
    checking = std::async(std::launch::deferred, check);  // no thread to be had: in turn
  }
  CompiledRead decoded = sameVersion && headWhole ? Decode(in, types) : CompiledRead{};
  const Checks checks = checking.get();
  // Judged before the version, since damage to the version bytes would otherwise pass for a stale
  // file.
  if (!checks.sound) return corrupt("damaged (its checksum differs)");
  if (!sameVersion) {
    r.stale = true;
    r.error = "written by another version";
    return r;
  }
  if (!headWhole) return corrupt("truncated");
  if (!checks.now || checks.now.value() != key) {
    r.stale = true;
    r.error = checks.now ? "older than its sources or the behaviour types" : checks.now.error();
    return r;
  }
  // The check has finished, so the list may be moved now. If decoding failed, `decoded` holds no
  // scene and carries its own error out.
  if (decoded.scene) decoded.scene->desc->sources = std::move(sources);
  return decoded;
}

}  // namespace wyrm
