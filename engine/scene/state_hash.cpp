// World::StateHash: what replays compare. Every live object's name, active
// flag, local transform and field values, with references by path.
#include "engine/scene/world.h"

namespace wyrm {

namespace {

// Feeds each field's name and current value to the hasher and ignores the defaults. The order of
// Fields() calls is part of the result, so reordering or renaming fields changes the hash.
class HashVisitor final : public FieldVisitor {
 public:
  explicit HashVisitor(Hasher64& h) : _h(h) {}
  bool readsOnly() const override { return true; }
  void Int(std::string_view n, int& v, int) override { Name(n), _h.Pod(v); }
  void Float(std::string_view n, float& v, float) override { Name(n), _h.Pod(v); }
  void Bool(std::string_view n, bool& v, bool) override { Name(n), _h.Pod(v); }
  void String(std::string_view n, std::string& v, std::string_view) override { Name(n), _h.Text(v); }
  void Vector(std::string_view n, float* v, int k, const float*) override {
    Name(n);
    // Raw bytes are hashed, so 0.0 and -0.0 count as different.
    _h.Bytes(v, sizeof(float) * static_cast<size_t>(k));
  }
  void IntList(std::string_view n, std::vector<int>& v) override { Name(n), _h.Bytes(v.data(), v.size() * sizeof(int)); }
  void FloatList(std::string_view n, std::vector<float>& v) override {
    Name(n), _h.Bytes(v.data(), v.size() * sizeof(float));
  }
  void StringList(std::string_view n, std::vector<std::string>& v) override {
    Name(n);
    for (auto& s : v) _h.Text(s);
  }
  void Vec3List(std::string_view n, std::vector<Vec3>& v) override {
    Name(n), _h.Bytes(v.data(), v.size() * sizeof(Vec3));
  }
  void Reference(std::string_view n, RefBase& r, const TypeInfo*) override {
    Name(n);
    Target(r);
  }
  void ReferenceList(std::string_view n, RefListAccess& l, const TypeInfo*) override {
    Name(n);
    for (size_t i = 0; i < l.size(); ++i) Target(l.at(i));
  }
  void Struct(std::string_view n, StructAccess& s) override {
    Name(n);
    for (size_t i = 0; i < s.size(); ++i) s.Visit(i, *this);
  }

 private:
  void Name(std::string_view n) { _h.Text(n); }
  // By path, not handle: handles differ between runs that reuse slots
  // differently. A behaviour is its object's path, its type and its place
  // among that object's behaviours of the type.
  void Target(RefBase& r) {
    GameObject* o = r.object();
    if (!o) {
      // An unset reference still adds something to the hash.
      _h.Text("<none>");
      return;
    }
    _h.Text(o->path());
    Behaviour* b = r.behaviour();
    if (!b) return;
    // Counts live behaviours of the same type ahead of this one. For types A, B, A, A with the
    // third destroyed, the last has place 1. Destroyed ones are passed over because they are
    // absent from the hash too.
    uint32_t place = 0;
    for (auto& other : o->behaviours()) {
      if (other.get() == b) break;
      if (!other->destroyed() && &other->Type() == &b->Type()) ++place;
    }
    _h.Text(b->Type().name);
    _h.Pod(place);
  }
  Hasher64& _h;
};

// Hashes an object and then its children in sibling order, so moving a child among its siblings
// changes the result. A destroyed object is left out with its whole subtree.
void HashObject(GameObject& o, Hasher64& h) {
  if (o.destroyed()) return;
  h.Text(o.name());
  h.Pod(o.activeSelf());
  Vec3 p = o.transform().localPosition();
  Quat q = o.transform().localRotation();
  Vec3 s = o.transform().localScale();
  h.Pod(p);
  h.Pod(q);
  h.Pod(s);
  HashVisitor v(h);
  for (auto& b : o.behaviours()) {
    if (b->destroyed()) continue;
    h.Text(b->Type().name);
    h.Pod(b->enabled());
    // Fields() takes mutable references, but this visitor only reads through them.
    b->Fields(v);
  }
  for (int i = 0; i < o.transform().childCount(); ++i) HashObject(o.transform().GetChild(i)->gameObject(), h);
}

}  // namespace

// Roots are hashed in list order, so that order counts as state.
uint64_t World::StateHash() const {
  Hasher64 h;
  for (GameObject* r : _roots) HashObject(*r, h);
  return h.value;
}

}  // namespace wyrm
