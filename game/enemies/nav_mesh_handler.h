// NavMeshHandler: a level's navigation mesh, available while the handler is
// enabled. The mesh is built once (cached by the nav module) from the
// NavMeshSources below the handler's object; enabling adds it, disabling
// removes it.
#pragma once

#include <memory>
#include <string>

#include "engine/nav/nav_world.h"
#include "engine/scene/world.h"

namespace wyrm::game {

class NavMeshHandler : public Behaviour {
  WYRM_BEHAVIOUR(NavMeshHandler, Behaviour)
 public:
  void Fields(FieldVisitor& v) override { v.Field("agentSettings", agentSettings, "nav/agent.json"); }
  void OnEnable() override;
  void OnDisable() override;
  /// Has the nav module build this level's mesh on its own thread now, while
  /// the level is still off, so that switching it on only takes the mesh.
  void BuildAhead();

  std::string agentSettings = "nav/agent.json";
  std::shared_ptr<const NavMeshData> m_NavMeshData;
  NavMeshInstance m_NavMeshInstance;
};

}  // namespace wyrm::game
