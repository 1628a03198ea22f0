// Arrow: one arrow of an archer's pool. Released, it flies at 20 units per
// second to where the dragon was at release and takes its archer's dmg on
// arrival, unless the archer or the dragon died meanwhile. An archer that has
// fallen (or an arrow with no archer) releases nothing.
#pragma once

#include "engine/core/math.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"

namespace wyrm::game {

class Enemy;

class Arrow : public Behaviour {
  WYRM_BEHAVIOUR(Arrow, Behaviour)
 public:
  static constexpr float kSecondsPerUnit = 0.05f;
  void Fields(FieldVisitor& v) override;
  void Awake() override;

  /// Flies from a standing archer only; one that fell keeps its arrows.
  void TravelToPlayer();
  /// Its archer (`mainEnemyScript`) is there and alive; a missing link is
  /// logged once.
  bool ArcherStands();

  Ref<Enemy> mainEnemyScript;
  /// A streak behind the arrow, shown only in flight (optional): a thin
  /// arrow coming at the camera is hard to see without it.
  Ref<MeshRenderer> trail;
  static constexpr float kTrailGrowSeconds = 0.15f;
  MeshRenderer* renderer() const { return _renderer.get(); }
  bool inFlight() const { return _inFlight; }

 private:
  void Arrive();

  Vec3 _playerPos{0};
  Ref<MeshRenderer> _renderer;
  bool _inFlight = false;
};

}  // namespace wyrm::game
