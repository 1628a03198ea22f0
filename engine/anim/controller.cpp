/*
 * Builds a read-only AnimatorController from JSON, with names resolved to array indexes. The
 * sections are read in a fixed order, parameters, states, then transitions, because transitions
 * look up names in the first two. Names are matched by hash id through FindParam and FindState.
 * The first error ends the parse, so no half-built controller gets out. Since conditions and
 * transitions hold indexes, the arrays must keep their order once filled.
 */
#include "engine/anim/controller.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "engine/anim/json_util.h"
#include "engine/core/hash.h"

namespace wyrm {

// A linear search that gives -1 when nothing matches. The parser uses it both ways: a hit while
// declaring means a duplicate, and a miss while resolving means an unknown name.
int AnimatorController::FindParam(uint32_t id) const {
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].id == id) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindState(uint32_t id) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].id == id) return static_cast<int>(i);
  return -1;
}

// Lists each clip once, in order of first use, and leaves out states without one. States using A,
// B, none and A give [A, B]. Clips are compared by pointer, so two inline clips with the same
// content both appear.
std::vector<std::shared_ptr<const AnimationClip>> AnimatorController::Clips() const {
  std::vector<std::shared_ptr<const AnimationClip>> out;
  for (const StateDef& s : states) {
    if (!s.clip) continue;
    bool seen = false;
    for (auto& c : out) seen = seen || c == s.clip;
    if (!seen) out.push_back(s.clip);
  }
  return out;
}

namespace {

using json = nlohmann::json;
using jsonutil::Checker;

constexpr const char* kAnyState = "any";

struct ModeName {
  const char* key;
  ConditionMode mode;
};
// The tests that compare with a number. "is" for bools and the bare trigger test are handled
// apart, since they have no threshold.
constexpr ModeName kModes[] = {{"greater", ConditionMode::Greater},
                               {"less", ConditionMode::Less},
                               {"equals", ConditionMode::Equals},
                               {"notEqual", ConditionMode::NotEqual}};

}  // namespace

// `clips` loads the clips that states name by path. It may be empty when every clip is inline or
// absent; a path then gives an error.
Result<std::shared_ptr<const AnimatorController>> ParseController(std::string_view text, std::string_view asset,
                                                                  const ClipResolver& clips) {
  json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) return MakeError(fmt::format("{}: not valid JSON", asset));
  Checker c(asset);
  if (!c.Object(root, "controller", {"parameters", "states", "defaultState", "transitions"})) return c.Fail();
  auto ctl = std::make_shared<AnimatorController>();
  ctl->asset = std::string(asset);

  if (root.contains("parameters")) {
    const json& ps = root["parameters"];
    if (!ps.is_array()) return c.Err("\"parameters\" must be an array");
    for (size_t i = 0; i < ps.size(); ++i) {
      const json& pj = ps[i];
      std::string where = fmt::format("parameter {}", i);
      if (!c.Object(pj, where, {"name", "type", "default"})) return c.Fail();
      ParamDef p;
      if (!c.ReqString(pj, "name", where, p.name)) return c.Fail();
      where = fmt::format("parameter \"{}\"", p.name);
      p.id = HashName(p.name);
      // Compares ids, so two different names with the same hash are refused too; later lookups
      // could not tell them apart.
      if (ctl->FindParam(p.id) >= 0) return c.Err(fmt::format("{} is declared twice", where));
      std::string type;
      if (!c.ReqString(pj, "type", where, type)) return c.Fail();
      if (type == "trigger") {
        p.type = ParamType::Trigger;
        if (pj.contains("default")) return c.Err(fmt::format("{}: a trigger has no \"default\"", where));
      } else if (type == "bool") {
        p.type = ParamType::Bool;
        bool b = false;
        if (!c.OptBool(pj, "default", where, b)) return c.Fail();
        p.defaultValue = b ? 1.f : 0.f;
      } else if (type == "int") {
        p.type = ParamType::Int;
        int v = 0;
        if (!c.OptInt(pj, "default", where, v)) return c.Fail();
        // All parameter types share one float value, so whole numbers are exact only up to
        // 16777216 in size.
        p.defaultValue = static_cast<float>(v);
      } else if (type == "float") {
        p.type = ParamType::Float;
        if (!c.OptFloat(pj, "default", where, p.defaultValue)) return c.Fail();
      } else {
        return c.Err(fmt::format("{}: unknown type \"{}\" (trigger, bool, int, float)", where, type));
      }
      ctl->params.push_back(std::move(p));
    }
  }

  if (!root.contains("states") || !root["states"].is_array() || root["states"].empty())
    return c.Err("needs \"states\", a non-empty array");
  const json& ss = root["states"];
  for (size_t i = 0; i < ss.size(); ++i) {
    const json& sj = ss[i];
    std::string where = fmt::format("state {}", i);
    if (!c.Object(sj, where, {"name", "clip", "speed"})) return c.Fail();
    StateDef s;
    if (!c.ReqString(sj, "name", where, s.name)) return c.Fail();
    where = fmt::format("state \"{}\"", s.name);
    if (s.name == kAnyState) return c.Err(fmt::format("{}: \"{}\" is reserved for any-state transitions", where, kAnyState));
    s.id = HashName(s.name);
    if (ctl->FindState(s.id) >= 0) return c.Err(fmt::format("{} is declared twice", where));
    if (!c.OptFloat(sj, "speed", where, s.speed)) return c.Fail();
    // A missing or null clip is allowed and leaves the state with no clip, which Clips() skips.
    if (sj.contains("clip") && !sj["clip"].is_null()) {
      const json& cj = sj["clip"];
      if (cj.is_string()) {
        std::string path = cj.get<std::string>();
        auto clip = clips ? clips(path) : Result<std::shared_ptr<const AnimationClip>>(MakeError("no clip loader"));
        if (!clip) return c.Err(fmt::format("{}: clip \"{}\" could not be loaded: {}", where, path, clip.error()));
        s.clip = std::move(clip.value());
      } else if (cj.is_object()) {
        auto clip = jsonutil::ParseClipJson(cj, fmt::format("{} {}", asset, where));
        // Passed on as it is, because the text already names the asset and the state.
        if (!clip) return MakeError(clip.error());
        auto owned = std::make_shared<AnimationClip>(std::move(clip.value()));
        // Without a name the clip would carry the long asset and state label made for errors, so
        // it takes the state's name. This must happen before the pointer becomes const.
        if (!cj.contains("name")) owned->name = s.name;
        s.clip = std::move(owned);
      } else {
        return c.Err(fmt::format("{}: \"clip\" must be a clip path, an inline clip or null", where));
      }
    }
    ctl->states.push_back(std::move(s));
  }

  if (root.contains("defaultState")) {
    std::string name;
    if (!c.OptString(root, "defaultState", "controller", name)) return c.Fail();
    // Can be resolved only now that all states are in place.
    ctl->defaultState = ctl->FindState(HashName(name));
    if (ctl->defaultState < 0) return c.Err(fmt::format("\"defaultState\" names no state: \"{}\"", name));
  }

  if (root.contains("transitions")) {
    const json& ts = root["transitions"];
    if (!ts.is_array()) return c.Err("\"transitions\" must be an array");
    for (size_t i = 0; i < ts.size(); ++i) {
      const json& tj = ts[i];
      std::string where = fmt::format("transition {}", i);
      if (!c.Object(tj, where,
                    {"from", "to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"}))
        return c.Fail();
      std::string from, to;
      if (!c.ReqString(tj, "from", where, from) || !c.ReqString(tj, "to", where, to)) return c.Fail();
      where = fmt::format("transition {} ({} -> {})", i, from, to);
      Transition t;
      // -1 stands for any state, but FindState also gives -1 for an unknown name. The next line
      // therefore tests the name as well, so a misspelt "from" is not taken for an any-state
      // transition.
      t.from = from == kAnyState ? -1 : ctl->FindState(HashName(from));
      if (from != kAnyState && t.from < 0) return c.Err(fmt::format("{}: \"from\" names no state", where));
      t.to = ctl->FindState(HashName(to));
      if (t.to < 0) return c.Err(fmt::format("{}: \"to\" names no state", where));
      if (tj.contains("exitTime")) {
        // The flag records that the key is present, because an exit time of 0 is valid and could
        // not be told from none by its value.
        t.hasExitTime = true;
        if (!c.OptFloat(tj, "exitTime", where, t.exitTime)) return c.Fail();
        if (t.exitTime < 0.f) return c.Err(fmt::format("{}: \"exitTime\" must be 0 or more", where));
        if (t.from < 0) return c.Err(fmt::format("{}: an any-state transition has no \"exitTime\"", where));
      }
      if (!c.OptFloat(tj, "duration", where, t.duration) || !c.OptFloat(tj, "offset", where, t.offset) ||
          !c.OptBool(tj, "canTransitionToSelf", where, t.canTransitionToSelf))
        return c.Fail();
      if (t.duration < 0.f) return c.Err(fmt::format("{}: \"duration\" must be 0 or more", where));
      if (t.offset < 0.f) return c.Err(fmt::format("{}: \"offset\" must be 0 or more", where));
      if (tj.contains("conditions")) {
        const json& cs = tj["conditions"];
        if (!cs.is_array()) return c.Err(fmt::format("{}: \"conditions\" must be an array", where));
        for (size_t k = 0; k < cs.size(); ++k) {
          const json& cj = cs[k];
          std::string cw = fmt::format("{} condition {}", where, k);
          if (!c.Object(cj, cw, {"param", "is", "greater", "less", "equals", "notEqual"})) return c.Fail();
          std::string pname;
          if (!c.ReqString(cj, "param", cw, pname)) return c.Fail();
          Condition cond;
          cond.param = ctl->FindParam(HashName(pname));
          if (cond.param < 0) return c.Err(fmt::format("{}: unknown parameter \"{}\"", cw, pname));
          // This reference stays good because no parameter is added after the first section.
          const ParamDef& p = ctl->params[static_cast<size_t>(cond.param)];
          // Counts the tests given, so that exactly one is kept. A condition with both "greater":
          // 1 and "less": 5 reaches 2 and is refused; a range has to be written as two conditions.
          int ops = 0;
          for (const ModeName& m : kModes) {
            if (!cj.contains(m.key)) continue;
            ++ops;
            if (p.type != ParamType::Int && p.type != ParamType::Float)
              return c.Err(fmt::format("{}: \"{}\" needs an int or float parameter, \"{}\" is not", cw, m.key, pname));
            // An int parameter needs a JSON integer, so 2 passes and 2.0 does not.
            if (p.type == ParamType::Int ? !cj[m.key].is_number_integer() : !cj[m.key].is_number())
              return c.Err(fmt::format("{}: \"{}\" must be a {}", cw, m.key, p.type == ParamType::Int ? "integer" : "number"));
            cond.mode = m.mode;
            cond.threshold = cj[m.key].get<float>();
          }
          if (cj.contains("is")) {
            ++ops;
            if (p.type != ParamType::Bool)
              return c.Err(fmt::format("{}: \"is\" needs a bool parameter, \"{}\" is not", cw, pname));
            bool b = false;
            if (!c.OptBool(cj, "is", cw, b)) return c.Fail();
            // The wanted value is folded into the mode, so a bool test needs no threshold.
            cond.mode = b ? ConditionMode::If : ConditionMode::IfNot;
          }
          if (ops > 1) return c.Err(fmt::format("{}: give one test only", cw));
          // Only a trigger may go without a test, since naming it is the whole condition. The
          // other types fail here with a message saying what they need.
          if (ops == 0) {
            if (p.type == ParamType::Int || p.type == ParamType::Float)
              return c.Err(fmt::format("{}: \"{}\" needs a test (greater, less, equals, notEqual)", cw, pname));
            if (p.type == ParamType::Bool) return c.Err(fmt::format("{}: \"{}\" needs \"is\": true or false", cw, pname));
            cond.mode = ConditionMode::If;  // trigger
          }
          t.conditions.push_back(cond);
        }
      }
      if (!t.hasExitTime && t.conditions.empty())
        return c.Err(fmt::format("{}: needs conditions or an \"exitTime\", or it would fire every frame", where));
      // Taken before the push below, so it is the place this transition will have. Transitions
      // live in one array, and the lists hold indexes in file order: with idle -> run, any -> hit
      // and idle -> jump, idle gets [0, 2] and the any-state list gets [1]. Unlike pointers,
      // indexes stay right when the array grows.
      int index = static_cast<int>(ctl->transitions.size());
      if (t.from < 0) {
        ctl->anyStateTransitions.push_back(index);
      } else {
        ctl->states[static_cast<size_t>(t.from)].transitions.push_back(index);
      }
      ctl->transitions.push_back(std::move(t));
    }
  }
  // Becomes const on the way out, so animators can share one controller without changing it.
  return std::shared_ptr<const AnimatorController>(std::move(ctl));
}

}  // namespace wyrm
