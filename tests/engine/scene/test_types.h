// Small behaviours the scene tests place in worlds and fixture files.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/world.h"

namespace wyrm::test {

/// Every lifecycle callback appends "<object>:<callback>" to the World's journal.
struct Journal {
  // Lines stand in the order the callbacks ran, across all objects that write to this journal.
  std::vector<std::string> lines;
  void Add(const GameObject& o, const char* what) { lines.push_back(o.name() + ":" + what); }
  // std::exchange hands over the collected lines and leaves an empty list behind, so a second Take
  // straight after gives nothing and a test can check one phase at a time.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

class Recorder : public Behaviour {
  WYRM_BEHAVIOUR(Recorder, Behaviour)
 public:
  void Awake() override { J("Awake"); }
  void OnEnable() override { J("OnEnable"); }
  void Start() override { J("Start"); }
  void FixedUpdate() override { J("FixedUpdate"); }
  void Update() override { J("Update"); }
  void LateUpdate() override { J("LateUpdate"); }
  void OnDisable() override { J("OnDisable"); }
  void OnDestroy() override { J("OnDestroy"); }

 private:
  // Every Recorder of one World reaches the same Journal here, so the order between objects is
  // recorded as well as the order within one.
  void J(const char* w) { world().Persistent<Journal>().Add(gameObject(), w); }
};

struct Stats {
  int hp = 0;
  float speed = 0;
  // The third arguments differ from the initialisers (hp 3 against 0, speed 1.5 against 0), so a
  // value that came through Fields can be told from one that was merely constructed.
  void Fields(FieldVisitor& v) {
    v.Field("hp", hp, 3);
    v.Field("speed", speed, 1.5f);
  }
};

/// Designer fields of every kind.
class Fielded : public Behaviour {
  WYRM_BEHAVIOUR(Fielded, Behaviour)
 public:
  enum class Mode { A, B, C };
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  Vec3 offset{0};
  Color tint{0};
  Mode mode = Mode::A;
  std::vector<int> numbers;
  Ref<GameObject> target;
  Ref<Recorder> recorder;
  std::vector<Ref<GameObject>> group;
  Stats stats;
  std::vector<Stats> waves;
  SharedList<Stats> reserves;
  SharedList<std::string> kit;
  // These three are results of the methods below and are not passed to Fields, unlike the members
  // above.
  int calls = 0;
  int lastArg = 0;
  std::string lastText;

  // Each third argument given here differs from the member's initialiser, for example count 7
  // against 0 and mode B against A. The lists and references are passed without one.
  void Fields(FieldVisitor& v) override {
    v.Field("count", count, 7);
    v.Field("speed", speed, 40.f);
    v.Field("flag", flag, true);
    v.Field("label", label, "none");
    v.Field("offset", offset, Vec3(0, 1, 0));
    v.Field("tint", tint, Color(1, 1, 1, 1));
    v.Field("mode", mode, Mode::B);
    v.Field("numbers", numbers);
    v.Field("target", target);
    v.Field("recorder", recorder);
    v.Field("group", group);
    v.Field("stats", stats);
    v.Field("waves", waves);
    v.Field("reserves", reserves);
    v.Field("kit", kit);
  }
  // Binds names to methods of three shapes: no argument, an int and a string. A caller by name
  // needs the exact text given here.
  static void Describe(TypeBuilder<Fielded>& t) {
    t.Method("Poke", &Fielded::Poke);
    t.Method("PokeWith", &Fielded::PokeWith);
    t.Method("Say", &Fielded::Say);
  }
  void Poke() { ++calls; }
  void PokeWith(int v) { lastArg = v; }
  void Say(const std::string& s) { lastText = s; }
};

struct Link {
  Ref<GameObject> to;
  int weight = 0;
  void Fields(FieldVisitor& v) {
    v.Field("to", to);
    v.Field("weight", weight, 0);
  }
};

/// References of the other kinds: to a behaviour, inside a struct and a
/// list of structs, among other fields.
class Linked : public Behaviour {
  WYRM_BEHAVIOUR(Linked, Behaviour)
 public:
  // Plain values stand before and after the references, so a walk that loses its place in a
  // reference or a nested struct shows up in the last field.
  int before = 0;
  Ref<Fielded> fielded;
  Link main;
  std::vector<Link> links;
  std::vector<Ref<GameObject>> all;
  std::string after;
  void Fields(FieldVisitor& v) override {
    v.Field("before", before, 1);
    v.Field("fielded", fielded);
    v.Field("main", main);
    v.Field("links", links);
    v.Field("all", all);
    v.Field("after", after, "none");
  }
};

/// Moves itself to the persistent area when it wakes.
class Keeper : public Behaviour {
  WYRM_BEHAVIOUR(Keeper, Behaviour)
 public:
  // The move happens inside the waking callback itself, so the object changes area while it is
  // still being woken.
  void Awake() override { world().DontDestroyOnLoad(gameObject()); }
};

/// Moves by a random step each frame (determinism tests).
class Wanderer : public Behaviour {
  WYRM_BEHAVIOUR(Wanderer, Behaviour)
 public:
  float step = 0;
  void Fields(FieldVisitor& v) override { v.Field("step", step, 1.f); }
  void Update() override {
    // Scaled by deltaTime: with step 2 and a frame of 1/60 s, neither x nor z changes by more than
    // about 0.033 in a frame, and y gets no movement.
    transform().Translate(Vec3(random().Range(-step, step), 0, random().Range(-step, step)) * time().deltaTime);
  }
};

/// Declares one more field while the World's ShiftyFields says so, as a
/// Fields() that depends on state would.
struct ShiftyFields {
  bool extra = false;
};
struct Leg {
  Ref<GameObject> to;
  int weight = 0;
  void Fields(FieldVisitor& v) {
    v.Field("to", to);
    v.Field("weight", weight, 1);
  }
};
class Shifty : public Behaviour {
  WYRM_BEHAVIOUR(Shifty, Behaviour)
 public:
  int bonus = 0;
  int count = 0;
  std::vector<Leg> legs;
  void Fields(FieldVisitor& v) override {
    // The flag is read afresh on each call. When set, bonus comes first and pushes the others
    // back: the order is bonus, count, legs instead of count, legs, so positions noted under one
    // setting do not fit the other.
    if (world().Persistent<ShiftyFields>().extra) v.Field("bonus", bonus, 1);
    v.Field("count", count, 0);
    v.Field("legs", legs);
  }
};

// Adds the behaviours only. Stats, Link and Leg are reached through the Fields of the behaviours
// that hold them.
inline void RegisterTestTypes(TypeRegistry& r) {
  r.Add<Recorder>();
  r.Add<Shifty>();
  r.Add<Fielded>();
  r.Add<Linked>();
  r.Add<Keeper>();
  r.Add<Wanderer>();
}

}  // namespace wyrm::test
