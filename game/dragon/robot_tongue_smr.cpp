#include "game/dragon/robot_tongue_smr.h"

#include <fmt/format.h>

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/assets.h"
#include "engine/scene/world.h"

namespace wyrm::game {

void RobotTongueSMR::Describe(TypeBuilder<RobotTongueSMR>& t) {
  t.Method("ElectricMaterial", &RobotTongueSMR::ElectricMaterial);
  t.Method("LaserMaterial", &RobotTongueSMR::LaserMaterial);
}

void RobotTongueSMR::Fields(FieldVisitor& v) {
  v.Field("skinnedMeshRenderer", skinnedMeshRenderer);
  v.Field("laser", laser);
  v.Field("electric", electric);
}

void RobotTongueSMR::Start() { PrepareOnce(); }

void RobotTongueSMR::PrepareOnce() {
  if (_prepared) return;
  if (Status s = Prepare(); !s) log().Error("{}", s.error());
}

Status RobotTongueSMR::Prepare() {
  _prepared = true;
  _ready = false;
  const std::string at = fmt::format("RobotTongueSMR on '{}'", gameObject().path());
  MeshRenderer* r = skinnedMeshRenderer.get();
  if (!r) return MakeError(at + ": field \"skinnedMeshRenderer\" is not set");
  // The list is read from the renderer once it has woken and loaded it.
  const size_t slots = r->sharedMaterials().size();
  std::string problems;
  auto load = [&](const std::string& path, const char* field, std::shared_ptr<const Material>& out) {
    if (path.empty()) {
      problems += fmt::format("{}: field \"{}\" is not set; ", at, field);
      return;
    }
    auto m = world().assets().Load<Material>(path);
    if (m) out = *m;
    else problems += fmt::format("{}: field \"{}\": {}; ", at, field, m.error());
  };
  load(laser, "laser", _laser);
  load(electric, "electric", _electric);
  if (slots <= kEmitterSlot)
    problems += fmt::format("{}: the renderer has {} material slots; the emitter needs slot {}; ", at, slots,
                            kEmitterSlot);
  if (r->mesh() && r->mesh()->subMeshes.size() <= kEmitterSlot)
    problems += fmt::format("{}: the tongue's mesh has {} parts by slot; the emitter needs slot {}; ", at,
                            r->mesh()->subMeshes.size(), kEmitterSlot);
  if (!problems.empty()) {
    problems.resize(problems.size() - 2);
    return MakeError(problems);
  }
  _ready = true;
  return {};
}

void RobotTongueSMR::ElectricMaterial() { SetEmitter(_electric, "electric"); }
void RobotTongueSMR::LaserMaterial() { SetEmitter(_laser, "laser"); }

void RobotTongueSMR::SetEmitter(const std::shared_ptr<const Material>& m, const char* which) {
  // A skill chosen before the first frame finds the list taken here.
  PrepareOnce();
  MeshRenderer* r = skinnedMeshRenderer.get();
  // Too short a list or a missing material was reported by Prepare; the
  // tongue keeps what it shows rather than be written past its end.
  if (!_ready || !r || !m) {
    log().Once(LogLevel::Warning, "RobotTongueSMR.emitter",
               fmt::format("RobotTongueSMR on '{}': the {} material is not given (see the error above)",
                           gameObject().path(), which));
    return;
  }
  // In place: a skill change mid-fight copies no list.
  if (!r->SetSharedMaterial(kEmitterSlot, m))
    log().Once(LogLevel::Warning, "RobotTongueSMR.slots",
               fmt::format("RobotTongueSMR on '{}': the renderer's list lost the emitter's slot; the {} material is "
                           "not shown",
                           gameObject().path(), which));
}

}  // namespace wyrm::game
