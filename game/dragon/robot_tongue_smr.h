// RobotTongueSMR: gives the robot tongue the electric or the laser material
// in its eighth slot (the emitter); the other slots stay as built.
#pragma once

#include <memory>
#include <string>

#include "engine/core/result.h"
#include "engine/scene/behaviour.h"

namespace wyrm {
class Material;
class MeshRenderer;
}  // namespace wyrm

namespace wyrm::game {

class RobotTongueSMR : public Behaviour {
  WYRM_BEHAVIOUR(RobotTongueSMR, Behaviour)
 public:
  /// The emitter's material slot.
  static constexpr size_t kEmitterSlot = 7;

  static void Describe(TypeBuilder<RobotTongueSMR>& t);
  void Fields(FieldVisitor& v) override;
  void Start() override;

  void ElectricMaterial();
  void LaserMaterial();
  /// Loads the two materials and checks the renderer's list has the
  /// emitter's slot (Start does it, or the first material call before it).
  /// Errors name the field.
  Status Prepare();

  Ref<MeshRenderer> skinnedMeshRenderer;
  /// Material asset paths.
  std::string laser;
  std::string electric;

 private:
  void PrepareOnce();
  void SetEmitter(const std::shared_ptr<const Material>& m, const char* which);

  bool _prepared = false;
  bool _ready = false;
  std::shared_ptr<const Material> _laser, _electric;
};

}  // namespace wyrm::game
