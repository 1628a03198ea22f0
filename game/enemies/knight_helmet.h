// KnightHelmet: the helmet of a knight kind; the death tints fade its own
// material instances to a colour.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace wyrm {
class Material;
class MeshRenderer;
}  // namespace wyrm

namespace wyrm::game {

class KnightHelmet : public Behaviour {
  WYRM_BEHAVIOUR(KnightHelmet, Behaviour)
 public:
  void Fields(FieldVisitor& v) override;
  void Start() override;
  /// Tweens the main colour of each material to `color` over `time` seconds.
  void ChangeColor(Color color, float time);

  Ref<MeshRenderer> meshRenderer;
  const std::vector<std::shared_ptr<Material>>& mat() const { return _mat; }

 private:
  void TakeMaterials();
  std::vector<std::shared_ptr<Material>> _mat;
};

}  // namespace wyrm::game
