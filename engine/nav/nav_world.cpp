/*
 * Connects scene components to one shared crowd per world. Enabled surfaces gather collider
 * geometry below them, get a mesh for it from the cache, from a background build or by building on
 * the spot, and push it as an instance; the newest instance is the one agents walk on. Each frame,
 * agents moved from outside are first warped to their new place, then the crowd steps, then
 * positions and headings are written back to the transforms. Agents hold a crowd slot id that is
 * -1 while they are not placed, and it is reset whenever the mesh changes. Everything runs on the
 * main thread except the background builds, which work on their own copy of the geometry.
 */
#include "engine/nav/nav_world.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "engine/core/prefetch.h"
#include "engine/physics/collider.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

// ------------------------------------------------------------------ NavWorld

// Meshes asked for ahead, built one after another on one thread so that they
// never crowd the frame's own cores; the results wait here by content hash
// until a build of equal content takes them.
class NavWorld::Ahead {
 public:
  using Built = Result<std::shared_ptr<const NavMeshData>>;

  // A build already running cannot be interrupted, so the join waits for it to end. `_stop` is set
  // under the mutex, so the worker cannot miss it between testing its condition and going to
  // sleep.
  ~Ahead() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
      _jobs.clear();  // not started: their futures report a broken promise, unread
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
  }

  // True for builds that are queued, running or finished, until Take removes them.
  bool Has(uint64_t hash) const { return _results.count(hash) != 0; }

  // The caller must have checked Has first: emplace would not replace an existing entry. The task
  // owns the geometry, so the worker never touches scene objects.
  void Start(uint64_t hash, NavGeometry geometry, const NavAgentSettings& settings) {
    std::packaged_task<Built()> task(
        [g = std::move(geometry), settings] { return BuildNavMesh(g, settings); });
    // The future has to be fetched before the task is moved into the queue.
    _results.emplace(hash, task.get_future());
    {
      std::lock_guard lock(_mutex);
      _jobs.push_back(std::move(task));
    }
    // The thread starts with the first job, so a world that never builds ahead has none.
    if (!_thread.joinable()) _thread = std::thread([this] { Work(); });
    _wake.notify_one();
  }

  /// The mesh built ahead for `hash`, waiting for it if it is still being
  /// built; nothing if none was asked for.
  std::optional<Built> Take(uint64_t hash) {
    auto it = _results.find(hash);
    if (it == _results.end()) return std::nullopt;
    std::future<Built> f = std::move(it->second);
    // Each result is handed out once, an error included. Asking again for the same hash finds
    // nothing here.
    _results.erase(it);
    return f.get();
  }

  // Only waits; the results stay stored for Take.
  void Finish() {
    for (auto& [hash, f] : _results) f.wait();
  }

 private:
  void Work() {
    for (;;) {
      std::packaged_task<Built()> job;
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [&] { return _stop || !_jobs.empty(); });
        // Tested before the queue, so that jobs still waiting are abandoned on shutdown.
        if (_stop) return;
        job = std::move(_jobs.front());
        _jobs.pop_front();
      }
      // Runs outside the lock; otherwise Start would block the main thread for a whole build.
      job();
    }
  }

  std::map<uint64_t, std::future<Built>> _results;  // main thread only
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::packaged_task<Built()>> _jobs;
  bool _stop = false;
  std::thread _thread;
};

// Calling it again returns the existing service, so every component may call it on enabling
// without adding a second system.
NavWorld& NavWorld::Install(World& world) {
  if (NavWorld* n = world.FindService<NavWorld>()) return *n;
  NavWorld& n = world.AddService(std::make_unique<NavWorld>(world));
  world.AddSystem(n);
  return n;
}

NavWorld* NavWorld::Find(World& world) { return world.FindService<NavWorld>(); }

NavWorld::NavWorld(World& world) : _world(world) {}

NavWorld::~NavWorld() {
  // Agents may outlive this object; without a slot and a back pointer they no longer reach into
  // its crowd.
  for (NavMeshAgent* a : _agents) {
    a->_agent = -1;
    a->_nav = nullptr;
  }
}

// Looks in the cache, then among the builds made ahead, and only then builds on the calling
// thread. Errors are not cached, so the same bad content is tried again next time.
Result<std::shared_ptr<const NavMeshData>> NavWorld::Build(const NavGeometry& geometry, const NavAgentSettings& settings) {
  uint64_t hash = NavContentHash(geometry, settings);
  if (auto it = _cache.find(hash); it != _cache.end()) return it->second;
  std::optional<Ahead::Built> ahead = _ahead ? _ahead->Take(hash) : std::nullopt;
  if (ahead) ++_takenFromAhead;
  auto built = ahead ? std::move(*ahead) : BuildNavMesh(geometry, settings);
  if (!built) return built;
  // Counts meshes that were successfully built, ahead or here, but not cache hits.
  ++_builds;
  _cache[hash] = built.value();
  return built;
}

namespace {
// The sources `root` would hold if it were switched on: its own active flag
// is left out, everything below counts as it stands.
void SourcesAsIfActive(const GameObject& o, bool root, std::vector<NavMeshSource*>& out) {
  // A switched-off child hides its whole subtree. The recursion relies on GetComponents adding to
  // `out` rather than replacing it.
  if (o.destroyed() || (!root && !o.activeSelf())) return;
  o.GetComponents(out);
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) SourcesAsIfActive(t.GetChild(i)->gameObject(), false, out);
}
}  // namespace

// Settings are loaded first, so `out` is untouched when they fail. The order of the sources enters
// the content hash: both ways of collecting must visit them in the same order, or a mesh built
// ahead would not be found.
Result<NavAgentSettings> NavWorld::Gather(GameObject& root, const std::string& settingsPath, bool asIfActive,
                                          NavGeometry& out) {
  auto settings = LoadSettings(settingsPath);
  if (!settings) return settings;
  std::vector<NavMeshSource*> sources;
  if (asIfActive) SourcesAsIfActive(root, true, sources);
  else root.GetComponentsInChildren<NavMeshSource>(sources);
  for (NavMeshSource* s : sources) s->Collect(out);
  return settings;
}

// Meant for a root that is still switched off. The status covers only the settings; a failed build
// shows up when Build takes the result. If anything below the root moves before then, the hash
// differs and Build makes a new mesh.
Status NavWorld::BuildAhead(GameObject& root, const std::string& settingsPath) {
  NavGeometry geometry;
  auto settings = Gather(root, settingsPath, true, geometry);
  if (!settings) return MakeError(settings.error());
  const uint64_t hash = NavContentHash(geometry, settings.value());
  if (_cache.count(hash) || (_ahead && _ahead->Has(hash))) return {};
  if (!_ahead) _ahead = std::make_unique<Ahead>();
  _ahead->Start(hash, std::move(geometry), settings.value());
  return {};
}

void NavWorld::FinishBuildingAhead() {
  if (_ahead) _ahead->Finish();
}

Result<NavAgentSettings> NavWorld::LoadSettings(const std::string& path) {
  auto text = _world.assets().ReadText(path);
  if (!text) return MakeError(text.error());
  return NavAgentSettings::Parse(text.value(), path);
}

// Null data gives an empty handle and changes nothing.
NavMeshInstance NavWorld::Add(std::shared_ptr<const NavMeshData> data) {
  if (!data) return {};
  NavMeshInstance inst{_nextInstance++};
  _instances.emplace_back(inst, std::move(data));
  UseLatest();
  return inst;
}

// An unknown handle is ignored. With A added before B, removing A leaves agents on B, while
// removing B puts them back on A.
void NavWorld::Remove(NavMeshInstance instance) {
  auto it = std::find_if(_instances.begin(), _instances.end(), [&](auto& p) { return p.first == instance; });
  if (it == _instances.end()) return;
  _instances.erase(it);
  UseLatest();
}

void NavWorld::UseLatest() {
  std::shared_ptr<const NavMeshData> want = _instances.empty() ? nullptr : _instances.back().second;
  // Compares pointers: equal content comes from the cache as the same object, so swapping one
  // surface for an identical one keeps agents and their paths.
  if (want == _crowd.mesh()) return;
  // SetMesh drops all agents, so the old ids must be forgotten before anyone uses them on the new
  // mesh. Agents are then placed afresh from their transforms, without their former destinations.
  for (NavMeshAgent* a : _agents) a->_agent = -1;
  if (Status s = _crowd.SetMesh(want); !s) _world.log().Error("nav: {}", s.error());
  if (!_crowd.hasMesh()) return;
  for (NavMeshAgent* a : _agents)
    if (!a->destroyed()) a->Place(a->transform().position());
}

// Without a mesh the agent just waits in the list, and UseLatest places it when one arrives.
// `_nav` must be set before Place.
void NavWorld::Register(NavMeshAgent& agent) {
  if (std::find(_agents.begin(), _agents.end(), &agent) == _agents.end()) _agents.push_back(&agent);
  agent._nav = this;
  if (_crowd.hasMesh()) agent.Place(agent.transform().position());
}

void NavWorld::Unregister(NavMeshAgent& agent) {
  if (agent._agent >= 0) _crowd.RemoveAgent(agent._agent);
  agent._agent = -1;
  agent._nav = nullptr;
  _agents.erase(std::remove(_agents.begin(), _agents.end(), &agent), _agents.end());
}

// For i = 10 it fetches agent 18 and the transform of agent 14. Agent 14 itself was fetched at i =
// 6, so following its pointer should not stall.
void NavWorld::PrefetchAgent(size_t i) const {
  // Two steps ahead: the agent, then (once it is here) its transform.
  constexpr size_t kAhead = 4;
  if (i + 2 * kAhead < _agents.size()) Prefetch(_agents[i + 2 * kAhead], sizeof(NavMeshAgent));
  if (i + kAhead < _agents.size()) Prefetch(&_agents[i + kAhead]->transform(), sizeof(Transform));
}

void NavWorld::OnAnimate(World&, float dt) {
  // Written as a negated test so that a NaN step is refused along with zero and negative ones.
  if (!_crowd.hasMesh() || !(dt > 0)) return;
  for (size_t i = 0; i < _agents.size(); ++i) {
    PrefetchAgent(i);
    NavMeshAgent* a = _agents[i];
    if (a->_agent < 0 || a->destroyed() || !a->updatePosition) continue;
    // Moved by someone else since we placed it: follow, as a warp.
    if (a->transform().version() != a->_version && glm::length(a->transform().position() - a->_placed) > 1e-4f)
      a->Warp(a->transform().position());
  }
  _crowd.Update(dt);
  for (size_t i = 0; i < _agents.size(); ++i) {
    PrefetchAgent(i);
    NavMeshAgent* a = _agents[i];
    // Tested again, since a warp above may have left the agent without a slot.
    if (a->_agent < 0 || a->destroyed()) continue;
    Transform& t = a->transform();
    bool placed = false;
    if (a->updatePosition) {
      const Vec3 p = _crowd.position(a->_agent);
      // An agent standing (a soldier at its attack spot) is left as it is:
      // setting the same place again would only mark everything on it moved,
      // and its own behaviour turning it to face the dragon moves no place.
      if (p != a->_placed || (t.version() != a->_version && t.position() != a->_placedWorld)) {
        a->_placed = p;
        t.SetPosition(p);
        placed = true;
      }
    }
    if (a->updateRotation) {
      Vec3 v = _crowd.velocity(a->_agent);
      v.y = 0;
      // Below 0.1 units per second the heading is mostly noise, so the agent keeps facing as it
      // was.
      if (glm::dot(v, v) > 0.01f) {
        Quat from = t.rotation(), to = LookRotation(glm::normalize(v));
        // q and -q are the same rotation, hence the absolute value; the clamp keeps rounding from
        // pushing acos out of its domain.
        float d = std::min(1.f, std::fabs(glm::dot(from, to)));
        float angle = 2.f * std::acos(d) * kRad2Deg;
        float step = a->angularSpeed * dt;
        // Turns by at most `step` degrees: with 90 to go and a step of 6, slerp covers 1/15 of the
        // way. Smaller angles snap to the target, which also avoids dividing by almost zero.
        t.SetRotation(angle <= step || angle < 1e-3f ? to : glm::slerp(from, to, step / angle));
      }
    }
    // Read once both are written: turning in place moves no place, and the
    // world matrix is worked out once instead of once per write.
    if (placed) a->_placedWorld = t.position();
    // Recorded even when nothing was written, so a turn made by another behaviour is not examined
    // again next frame.
    a->_version = t.version();
  }
}

// ------------------------------------------------------------ NavMeshSource

void NavMeshSource::Collect(NavGeometry& out) const {
  // Reads colliders on this object only; children contribute through sources of their own.
  const Mat4& m = transform().localToWorldMatrix();
  for (auto& b : gameObject().behaviours()) {
    if (b->destroyed() || !b->enabled()) continue;
    if (auto* box = dynamic_cast<BoxCollider*>(b.get())) {
      out.AddBox(m, box->center, box->size);
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(b.get())) {
      std::vector<Vec3> verts = mesh->vertices;
      // The offset is in local space, so it is added before the matrix applies.
      for (Vec3& v : verts) v += mesh->center;
      std::vector<uint32_t> tris;
      for (int i : mesh->triangles)
        if (i >= 0 && size_t(i) < verts.size()) tris.push_back(uint32_t(i));
      tris.resize(tris.size() / 3 * 3);
      out.AddMesh(m, verts, tris);
    } else if (auto* s = dynamic_cast<SphereCollider*>(b.get())) {
      // Spheres and capsules are approximated by their enclosing boxes, which gives them flat
      // tops.
      out.AddBox(m, s->center, Vec3(2 * s->radius));
    } else if (auto* c = dynamic_cast<CapsuleCollider*>(b.get())) {
      Vec3 size(2 * c->radius);
      // A capsule is never shorter than its two caps: radius 0.5 and height 2 along Y give 1 x 2 x
      // 1, and height 0.5 gives a cube of 1. A direction outside 0 to 2 also leaves the cube.
      if (c->direction >= 0 && c->direction < 3) size[c->direction] = std::max(c->height, 2 * c->radius);
      out.AddBox(m, c->center, size);
    }
  }
}

// ------------------------------------------------------------ NavMeshSurface

Result<std::shared_ptr<const NavMeshData>> NavWorld::BuildBelow(GameObject& root, const std::string& settingsPath) {
  NavGeometry geometry;
  auto settings = Gather(root, settingsPath, false, geometry);
  if (!settings) return MakeError(settings.error());
  return Build(geometry, settings.value());
}

// Builds on the calling thread unless the mesh is cached or was prepared by BuildAhead. On an
// error no instance is added, so OnDisable has nothing to remove.
void NavMeshSurface::OnEnable() {
  NavWorld& nav = NavWorld::Install(world());
  auto data = nav.BuildBelow(gameObject(), agentSettings);
  if (!data) {
    log().Error("nav: NavMeshSurface on '{}': {}", gameObject().path(), data.error());
    return;
  }
  _data = data.value();
  _instance = nav.Add(_data);
}

void NavMeshSurface::OnDisable() {
  // Uses Find, not Install, so that disabling during teardown does not create a new service.
  if (NavWorld* nav = NavWorld::Find(world()); nav && _instance) nav->Remove(_instance);
  _instance = {};
}

// -------------------------------------------------------------- NavMeshAgent

NavCrowd* NavMeshAgent::crowd() const {
  if (_nav) return &_nav->crowd();
  NavWorld* n = NavWorld::Find(world());
  return n ? &n->crowd() : nullptr;
}

// A snapshot: later changes to the fields reach the crowd only through ApplyParams or the next
// Place.
NavAgentParams NavMeshAgent::Params() const {
  NavAgentParams p;
  p.radius = radius;
  p.height = height;
  p.speed = speed;
  p.acceleration = acceleration;
  p.stoppingDistance = stoppingDistance;
  return p;
}

void NavMeshAgent::OnEnable() { NavWorld::Install(world()).Register(*this); }

void NavMeshAgent::OnDisable() {
  if (NavWorld* n = NavWorld::Find(world())) n->Unregister(*this);
}

// Takes a new crowd slot without freeing an old one, so `_agent` must be -1 on entry. On failure
// it stays that way.
bool NavMeshAgent::Place(Vec3 position) {
  NavCrowd* c = crowd();
  if (!c || !c->hasMesh()) return false;
  auto r = c->AddAgent(position, Params(), snapRadius);
  if (!r) {
    log().Error("nav: NavMeshAgent on '{}' is not on the navigation mesh: {}", gameObject().path(), r.error());
    return false;
  }
  _agent = r.value();
  _placed = c->position(_agent);
  if (updatePosition) transform().SetPosition(_placed);
  // Read back after the write, because a parent's transform can round the position; the frame
  // update compares against this exact value.
  _placedWorld = transform().position();
  _version = transform().version();
  return true;
}

// The target is not stored in the component, so one given before placement is refused, not
// remembered.
bool NavMeshAgent::SetDestination(Vec3 target) {
  NavCrowd* c = crowd();
  if (!c || _agent < 0) {
    log().Warn("nav: NavMeshAgent on '{}': SetDestination needs an enabled agent on a navigation mesh", gameObject().path());
    return false;
  }
  if (!c->SetDestination(_agent, target)) {
    log().Warn("nav: NavMeshAgent on '{}': destination ({:.2f}, {:.2f}, {:.2f}) is not near the navigation mesh",
               gameObject().path(), target.x, target.y, target.z);
    return false;
  }
  return true;
}

// An agent without a slot reports its own position as the destination.
Vec3 NavMeshAgent::destination() const {
  NavCrowd* c = crowd();
  return c && _agent >= 0 ? c->destination(_agent) : transform().position();
}
void NavMeshAgent::ResetPath() {
  if (NavCrowd* c = crowd(); c && _agent >= 0) c->ResetPath(_agent);
}
bool NavMeshAgent::pathPending() const {
  NavCrowd* c = crowd();
  return c && _agent >= 0 && c->pathPending(_agent);
}
bool NavMeshAgent::hasPath() const {
  NavCrowd* c = crowd();
  return c && _agent >= 0 && c->hasPath(_agent);
}
float NavMeshAgent::remainingDistance() const {
  NavCrowd* c = crowd();
  // Infinity for an unplaced agent, so a check against a finite arrival distance does not mistake
  // it for arrived.
  return c && _agent >= 0 ? c->remainingDistance(_agent) : NavCrowd::kUnknown;
}
bool NavMeshAgent::remainingWithin(float distance) const {
  NavCrowd* c = crowd();
  // Gives the same answer as comparing remainingDistance(): false for any finite distance.
  return c && _agent >= 0 ? c->remainingWithin(_agent, distance) : NavCrowd::kUnknown <= distance;
}
Vec3 NavMeshAgent::velocity() const {
  NavCrowd* c = crowd();
  return c && _agent >= 0 ? c->velocity(_agent) : Vec3(0);
}
bool NavMeshAgent::isStopped() const {
  NavCrowd* c = crowd();
  return c && _agent >= 0 && c->isStopped(_agent);
}
void NavMeshAgent::SetStopped(bool stopped) {
  if (NavCrowd* c = crowd(); c && _agent >= 0) c->SetStopped(_agent, stopped);
}
// Where the crowd has the agent, which differs from the transform when `updatePosition` is off.
Vec3 NavMeshAgent::nextPosition() const {
  NavCrowd* c = crowd();
  return c && _agent >= 0 ? c->position(_agent) : transform().position();
}

bool NavMeshAgent::Warp(Vec3 position) {
  // Only a registered agent may hold a crowd slot: one placed while disabled
  // would be placed again on enabling, and the first slot never freed.
  if (!_nav) {
    log().Warn("nav: NavMeshAgent on '{}': Warp needs an enabled agent", gameObject().path());
    return false;
  }
  NavCrowd* c = crowd();
  if (!c->hasMesh()) return false;
  // Tested before the old slot is given up, so a warp that misses the mesh leaves the agent
  // walking where it was. A successful warp takes a new slot and so loses the path.
  if (!c->SamplePosition(position, snapRadius)) {
    log().Error("nav: NavMeshAgent on '{}': Warp to ({:.2f}, {:.2f}, {:.2f}) is off the navigation mesh", gameObject().path(),
                position.x, position.y, position.z);
    return false;
  }
  if (_agent >= 0) c->RemoveAgent(_agent);
  _agent = -1;
  return Place(position);
}

void NavMeshAgent::ApplyParams() {
  NavCrowd* c = crowd();
  // Nothing is lost for an unplaced agent, as Place reads the fields anew.
  if (!c || _agent < 0) return;
  if (Status s = c->SetParams(_agent, Params()); !s) log().Error("nav: NavMeshAgent on '{}': {}", gameObject().path(), s.error());
}

void RegisterNavTypes(TypeRegistry& registry) {
  registry.Add<NavMeshSource>();
  registry.Add<NavMeshSurface>();
  registry.Add<NavMeshAgent>();
}

}  // namespace wyrm
