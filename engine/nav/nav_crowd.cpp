/*
 * Moves agents over a navigation mesh with Detour's crowd simulation. SetMesh builds mesh, query
 * and crowd together; agents are then added by index and given destinations, and Update steps the
 * crowd and decides who has arrived. Detour holds the motion and the path corridor, while a
 * parallel Agent record in the same slot holds the destination, stop flag, arrival and stopping
 * distance that the public methods combine with it. Replacing the mesh drops all agents, so their
 * indices are void afterwards.
 */
#include "engine/nav/nav_crowd.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace wyrm {

namespace {
// Detour objects come from Detour's own allocator and must go back through its matching free
// function, not through delete.
struct MeshDeleter {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryDeleter {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdDeleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
// Lower bound for the stopping distance: an agent with 0 would otherwise have to hit its target
// exactly to arrive.
constexpr float kArriveEpsilon = 0.05f;
}  // namespace

// Members are destroyed in reverse order, so the crowd and the query go before the mesh they point
// to. Keep mesh declared first.
struct NavCrowd::Impl {
  int maxAgents;
  float maxRadius;
  std::unique_ptr<dtNavMesh, MeshDeleter> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
  dtQueryFilter filter;
  struct Agent {
    bool used = false;
    bool hasDestination = false;
    bool arrived = false;
    bool stopped = false;
    bool requested = false;  // asked this frame; the crowd has not looked yet
    Vec3 destination{0};
    Vec3 target{0};  // destination snapped onto the mesh
    dtPolyRef targetRef = 0;
    float stoppingDistance = 0;
  };
  std::vector<Agent> agents;

  // Gives null without a mesh, for an index out of range and for a free slot. The public methods
  // that take an index go through it, so a stale or wrong index gets a neutral answer.
  const dtCrowdAgent* Get(int i) const {
    if (!crowd || i < 0 || i >= maxAgents) return nullptr;
    const dtCrowdAgent* a = crowd->getAgent(i);
    return (a && a->active) ? a : nullptr;
  }

  // The search finds the nearest polygon inside a box, whose corners lie farther away than radius;
  // the final length test cuts it down to a sphere. With radius 2, a point off by 1.5 in both x
  // and z is in the box but about 2.12 away, so it is refused. The outputs may have been written
  // even when this returns false.
  bool Nearest(Vec3 p, float radius, Vec3& out, dtPolyRef& ref) const {
    if (!query || !IsFinite(p) || !(radius >= 0)) return false;
    float ext[3] = {radius, radius, radius};
    float pt[3] = {p.x, p.y, p.z}, nearest[3];
    ref = 0;
    // Finding nothing is not a failure to Detour, so the reference has to be tested as well as the
    // status.
    if (dtStatusFailed(query->findNearestPoly(pt, ext, &filter, &ref, nearest)) || !ref) return false;
    out = Vec3(nearest[0], nearest[1], nearest[2]);
    return glm::length(out - p) <= radius + 1e-4f;
  }

  dtCrowdAgentParams ToParams(const NavAgentParams& p) const {
    dtCrowdAgentParams d;
    // Clears the fields that are not set below, such as the user data pointer.
    std::memset(&d, 0, sizeof d);
    // The crowd was initialised for agents up to maxRadius, so a larger one is shrunk, not
    // refused. With a limit of 2, a radius of 3 becomes 2 and the query range 24.
    d.radius = std::min(p.radius, maxRadius);
    d.height = p.height;
    d.maxAcceleration = p.acceleration;
    d.maxSpeed = p.speed;
    d.collisionQueryRange = d.radius * 12.f;
    d.pathOptimizationRange = d.radius * 30.f;
    d.separationWeight = 2.f;
    d.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    // Selects the avoidance settings that SetMesh stores in slot 3; the two numbers must match.
    d.obstacleAvoidanceType = 3;
    d.queryFilterType = 0;
    return d;
  }

  /// Path length from the agent along its corridor to the end of its path.
  float PathLength(int i) const {
    if (!Get(i)) return 0;
    // findCorners is not const in Detour; it does not change the corridor.
    dtCrowdAgent* a = crowd->getEditableAgent(i);
    constexpr int kMax = 16;
    float corners[kMax * 3];
    unsigned char flags[kMax];
    dtPolyRef polys[kMax];
    // Returns at most kMax corners, starting from the agent's position, and can return none when
    // the agent is almost at its target.
    int n = a->corridor.findCorners(corners, flags, polys, kMax, query.get(), &filter);
    Vec3 prev(a->npos[0], a->npos[1], a->npos[2]);
    float len = 0;
    for (int k = 0; k < n; ++k) {
      Vec3 c(corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]);
      len += glm::length(c - prev);
      prev = c;
    }
    // The straight line also covers the case of no corners, where prev is still the agent's own
    // position.
    const float* t = a->corridor.getTarget();
    // More corners than we asked for: the rest is at least the straight line.
    if (n == kMax || n == 0) len += glm::length(Vec3(t[0], t[1], t[2]) - prev);
    return len;
  }

  /// PathLength(i) <= d, measured only when it may be: the path is never
  /// shorter than the straight line to its end.
  bool PathWithin(int i, float d) const {
    // No check here: the caller must already know that agent i is active.
    const dtCrowdAgent* a = crowd->getAgent(i);
    const float* end = a->corridor.getTarget();
    if (glm::length(Vec3(end[0], end[1], end[2]) - Vec3(a->npos[0], a->npos[1], a->npos[2])) > d) return false;
    return PathLength(i) <= d;
  }
};

NavCrowd::NavCrowd(int maxAgents, float maxAgentRadius) : _impl(std::make_unique<Impl>()) {
  // At least one slot is kept, and a radius that is zero, negative or NaN becomes 2. No crowd
  // exists until SetMesh succeeds.
  _impl->maxAgents = std::max(1, maxAgents);
  _impl->maxRadius = maxAgentRadius > 0 ? maxAgentRadius : 2.f;
  // Lets through polygons that have at least one flag set and excludes none.
  _impl->filter.setIncludeFlags(0xffff);
  _impl->filter.setExcludeFlags(0);
}

// Defined here because destroying _impl needs the complete Impl type.
NavCrowd::~NavCrowd() = default;

// The old mesh and its agents are dropped before anything else, so a failure leaves no mesh loaded
// instead of the previous one. Null data is the way to unload and succeeds.
Status NavCrowd::SetMesh(std::shared_ptr<const NavMeshData> data) {
  _impl->crowd.reset();
  _impl->query.reset();
  _impl->mesh.reset();
  _impl->agents.clear();
  _data.reset();
  if (!data) return {};
  if (data->bytes().empty()) return MakeError("navigation mesh data is empty");
  std::unique_ptr<dtNavMesh, MeshDeleter> mesh(dtAllocNavMesh());
  // Detour links tiles inside the buffer it is given, so each mesh gets its own copy.
  int size = int(data->bytes().size());
  auto* copy = static_cast<unsigned char*>(dtAlloc(size_t(size), DT_ALLOC_PERM));
  std::memcpy(copy, data->bytes().data(), size_t(size));
  // DT_TILE_FREE_DATA passes the copy to the mesh, which frees it later. That holds only if init
  // succeeds; after a failure the copy is still ours to free.
  if (dtStatusFailed(mesh->init(copy, size, DT_TILE_FREE_DATA))) {
    dtFree(copy);
    return MakeError("navigation mesh data is not valid Detour data");
  }
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
  if (dtStatusFailed(query->init(mesh.get(), 2048))) return MakeError("navigation query could not be made");
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd(dtAllocCrowd());
  if (!crowd->init(_impl->maxAgents, _impl->maxRadius, mesh.get())) return MakeError("navigation crowd could not be made");
  // Starts from the crowd's settings in slot 0, changes only the sampling pattern and stores the
  // result in slot 3, where ToParams points each agent.
  dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 3;
  avoid.adaptiveDepth = 3;
  crowd->setObstacleAvoidanceParams(3, &avoid);
  // Everything was built in locals, so an early return above frees the partial work and Impl is
  // never left half filled.
  _impl->mesh = std::move(mesh);
  _impl->query = std::move(query);
  _impl->crowd = std::move(crowd);
  _impl->agents.assign(size_t(_impl->maxAgents), {});
  _data = std::move(data);
  return {};
}

// The three Detour objects are set and cleared together, so testing the crowd answers for all of
// them.
bool NavCrowd::hasMesh() const { return _impl->crowd != nullptr; }

Result<Vec3> NavCrowd::SamplePosition(Vec3 p, float radius) const {
  if (!hasMesh()) return MakeError("no navigation mesh is loaded");
  if (!IsFinite(p)) return MakeError("position is not finite");
  Vec3 out;
  dtPolyRef ref;
  if (!_impl->Nearest(p, radius, out, ref))
    return MakeError(fmt::format("no navigation mesh within {} of ({:.2f}, {:.2f}, {:.2f})", radius, p.x, p.y, p.z));
  return out;
}

Result<int> NavCrowd::AddAgent(Vec3 position, const NavAgentParams& params, float snapRadius) {
  if (!hasMesh()) return MakeError("no navigation mesh is loaded");
  if (!IsFinite(position)) return MakeError("agent position is not finite");
  // Written as negations so that NaN, for which every comparison is false, is refused too.
  if (!(params.radius > 0) || !(params.height > 0) || !(params.speed >= 0) || !(params.acceleration >= 0) ||
      !std::isfinite(params.speed) || !std::isfinite(params.acceleration) || !std::isfinite(params.radius))
    return MakeError("agent radius and height must be positive and speed and acceleration finite, not negative");
  auto snapped = SamplePosition(position, snapRadius);
  if (!snapped) return MakeError(snapped.error());
  dtCrowdAgentParams p = _impl->ToParams(params);
  float pos[3] = {snapped->x, snapped->y, snapped->z};
  // The crowd hands out a free slot, possibly one used before, and a negative index when there is
  // none. The record of that slot is therefore reset below.
  int idx = _impl->crowd->addAgent(pos, &p);
  if (idx < 0) return MakeError(fmt::format("the crowd is full ({} agents)", _impl->maxAgents));
  Impl::Agent& a = _impl->agents[size_t(idx)];
  a = {};
  a.used = true;
  a.stoppingDistance = std::max(0.f, params.stoppingDistance);
  return idx;
}

// The index may be handed out again by a later AddAgent, so callers must forget it.
void NavCrowd::RemoveAgent(int i) {
  if (!_impl->Get(i)) return;
  _impl->crowd->removeAgent(i);
  _impl->agents[size_t(i)] = {};
}

Status NavCrowd::SetParams(int i, const NavAgentParams& params) {
  if (!_impl->Get(i)) return MakeError("agent is not on a navigation mesh");
  if (!(params.radius > 0) || !(params.speed >= 0) || !(params.acceleration >= 0) || !std::isfinite(params.speed))
    return MakeError("agent radius must be positive and speed and acceleration finite, not negative");
  dtCrowdAgentParams p = _impl->ToParams(params);
  _impl->crowd->updateAgentParameters(i, &p);
  // Detour has no stopping distance; Update reads it from our record. An agent that has already
  // arrived does not set off again when it is lowered.
  _impl->agents[size_t(i)].stoppingDistance = std::max(0.f, params.stoppingDistance);
  return {};
}

// A false return leaves the previous destination in force. A stopped agent only records the new
// one, and SetStopped requests it on release.
bool NavCrowd::SetDestination(int i, Vec3 d) {
  if (!_impl->Get(i) || !IsFinite(d)) return false;
  Vec3 target;
  dtPolyRef ref;
  // Destinations a little off the mesh (a waypoint above the floor) still count.
  if (!_impl->Nearest(d, 4.f, target, ref)) return false;
  Impl::Agent& a = _impl->agents[size_t(i)];
  a.hasDestination = true;
  a.arrived = false;
  a.destination = d;
  a.target = target;
  a.targetRef = ref;
  a.requested = true;
  if (!a.stopped) {
    float t[3] = {target.x, target.y, target.z};
    _impl->crowd->requestMoveTarget(i, ref, t);
  }
  return true;
}

// Forgets the destination but not the stop flag, so a stopped agent stays stopped.
void NavCrowd::ResetPath(int i) {
  if (!_impl->Get(i)) return;
  _impl->crowd->resetMoveTarget(i);
  Impl::Agent& a = _impl->agents[size_t(i)];
  a.hasDestination = false;
  a.arrived = false;
  a.requested = false;
}

void NavCrowd::SetStopped(int i, bool stopped) {
  if (!_impl->Get(i)) return;
  Impl::Agent& a = _impl->agents[size_t(i)];
  // Without this, calling with false each frame would keep restarting the path request.
  if (a.stopped == stopped) return;
  a.stopped = stopped;
  if (stopped) {
    float zero[3] = {0, 0, 0};
    // Asks for zero velocity, so the agent brakes within its acceleration limit. This replaces the
    // move target in the crowd, which is why releasing the agent has to request it again.
    _impl->crowd->requestMoveVelocity(i, zero);
  } else if (a.hasDestination && !a.arrived) {
    float t[3] = {a.target.x, a.target.y, a.target.z};
    _impl->crowd->requestMoveTarget(i, a.targetRef, t);
    a.requested = true;
  }
}

// The crowd must step first: it processes the requests made since the last call, after which
// requested can be cleared and the arrival test sees the new positions.
void NavCrowd::Update(float dt) {
  if (!hasMesh() || !(dt > 0) || !std::isfinite(dt)) return;
  _impl->crowd->update(dt, nullptr);
  for (int i = 0; i < _impl->maxAgents; ++i) {
    Impl::Agent& a = _impl->agents[size_t(i)];
    if (!a.used) continue;
    a.requested = false;
    if (!a.hasDestination || a.arrived || a.stopped) continue;
    const dtCrowdAgent* ag = _impl->crowd->getAgent(i);
    // Only in this state does the corridor lead to the requested target; earlier, the distance
    // could be to some other end.
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) continue;
    // A stopping distance of 0 is tested as 0.05, one of 1.5 as it is. The length is measured
    // along the path, so a target close by behind a wall does not count as reached.
    if (!_impl->PathWithin(i, std::max(a.stoppingDistance, kArriveEpsilon))) continue;
    a.arrived = true;
    _impl->crowd->resetMoveTarget(i);
    dtCrowdAgent* e = _impl->crowd->getEditableAgent(i);
    // Clears the actual, desired and avoidance-adjusted velocities so the agent halts at once
    // instead of drifting on while it slows.
    std::fill(e->vel, e->vel + 3, 0.f);
    std::fill(e->dvel, e->dvel + 3, 0.f);
    std::fill(e->nvel, e->nvel + 3, 0.f);
  }
}

// Gives the origin for an unknown agent, which a caller cannot tell from an agent standing there.
Vec3 NavCrowd::position(int i) const {
  const dtCrowdAgent* a = _impl->Get(i);
  return a ? Vec3(a->npos[0], a->npos[1], a->npos[2]) : Vec3(0);
}

Vec3 NavCrowd::velocity(int i) const {
  const dtCrowdAgent* a = _impl->Get(i);
  return a ? Vec3(a->vel[0], a->vel[1], a->vel[2]) : Vec3(0);
}

bool NavCrowd::pathPending(int i) const {
  const dtCrowdAgent* a = _impl->Get(i);
  if (!a) return false;
  const Impl::Agent& s = _impl->agents[size_t(i)];
  if (!s.hasDestination || s.arrived || s.stopped) return false;
  // Covers the time between the request and the next Update, whatever state the crowd reports.
  if (s.requested) return true;
  return a->targetState == DT_CROWDAGENT_TARGET_REQUESTING || a->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         a->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavCrowd::hasPath(int i) const {
  const dtCrowdAgent* a = _impl->Get(i);
  if (!a) return false;
  const Impl::Agent& s = _impl->agents[size_t(i)];
  // Arrival is tested on its own because Update has already reset the crowd's target by then. An
  // agent stopped on its way reports false, since the stop replaced its target.
  return s.hasDestination && !pathPending(i) && (s.arrived || a->targetState == DT_CROWDAGENT_TARGET_VALID);
}

bool NavCrowd::isStopped(int i) const { return _impl->Get(i) && _impl->agents[size_t(i)].stopped; }

float NavCrowd::remainingDistance(int i) const {
  const dtCrowdAgent* a = _impl->Get(i);
  if (!a) return kUnknown;
  const Impl::Agent& s = _impl->agents[size_t(i)];
  if (!s.hasDestination) return 0;
  // After arrival there is no corridor to follow, so this is the straight line to the snapped
  // target, not to the point the caller asked for.
  if (s.arrived) return glm::length(s.target - position(i));
  if (pathPending(i) || a->targetState != DT_CROWDAGENT_TARGET_VALID) return kUnknown;
  return _impl->PathLength(i);
}

// Gives the same answer as comparing remainingDistance, but PathWithin can skip the corner search
// when the straight line is already too long.
bool NavCrowd::remainingWithin(int i, float distance) const {
  const dtCrowdAgent* a = _impl->Get(i);
  if (!a) return kUnknown <= distance;
  const Impl::Agent& s = _impl->agents[size_t(i)];
  if (s.hasDestination && !s.arrived && !pathPending(i) && a->targetState == DT_CROWDAGENT_TARGET_VALID)
    return _impl->PathWithin(i, distance);
  return remainingDistance(i) <= distance;
}

Vec3 NavCrowd::destination(int i) const { return _impl->Get(i) ? _impl->agents[size_t(i)].destination : Vec3(0); }

int NavCrowd::agentCount() const {
  int n = 0;
  for (auto& a : _impl->agents) n += a.used ? 1 : 0;
  return n;
}

// The pointer is only lent: null without a mesh, and dangling after the next SetMesh.
void* NavCrowd::nativeCrowd() const { return _impl->crowd.get(); }

}  // namespace wyrm
