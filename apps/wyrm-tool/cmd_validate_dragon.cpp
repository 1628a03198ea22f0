// Dragon checks of `wyrm-tool validate`: every model list of the dragon is
// read at one index, so each model has its animator, body and eyes; every egg
// the galleries place hatches a model that exists (in the dragon and on the
// hatching screen); the robot tongue has the emitter slot its skills write.
// (Not a command of its own: validate runs it.)
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/anim/animator.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"
#include "game/dragon/player.h"
#include "game/dragon/robot_tongue_smr.h"
#include "game/selection/egg_model.h"
#include "game/selection/eggs_manager.h"
#include "game/selection/element_screen.h"

namespace wyrm::tool {

namespace {

template <class T>
int CountMissing(const std::vector<Ref<T>>& list) {
  int n = 0;
  for (const Ref<T>& r : list) n += r ? 0 : 1;
  return n;
}

void CheckModels(game::Player& p, std::vector<std::string>& out) {
  const std::string where = "Player '" + p.gameObject().path() + "'";
  const size_t models = p.dragon.size();
  if (models == 0) out.push_back(where + ": field \"dragon\" lists no dragon model");
  if (p.dragonModel.size() != models || p.dragonEyes.size() != models)
    out.push_back(fmt::format("{}: {} entries in \"dragon\", {} in \"dragonModel\", {} in \"dragonEyes\"; one each per model",
                              where, models, p.dragonModel.size(), p.dragonEyes.size()));
  const int missing = CountMissing(p.dragon) + CountMissing(p.dragonModel) + CountMissing(p.dragonEyes);
  if (missing) out.push_back(fmt::format("{}: {} model entries name nothing", where, missing));
  if (p.jawMeshes.empty() || CountMissing(p.jawMeshes))
    out.push_back(where + ": field \"jawMeshes\" is empty or names nothing");
  if (!p.robotTongueSmr) out.push_back(where + ": field \"robotTongueSmr\" is not set");
  else if (Status s = p.robotTongueSmr->Prepare(); !s) out.push_back(s.error());
}

// The eggs are placed from templates at run time; each one is made here to
// read the model it hatches.
void CheckEggs(World& world, int models, int hatchlings, std::vector<std::string>& out) {
  std::vector<game::EggsManager*> rows;
  world.FindObjectsOfType(rows, true);
  for (game::EggsManager* row : rows)
    for (const std::string& path : row->eggTemplates) {
      auto made = world.Instantiate(path);
      if (!made) continue;  // the gallery's own load reports it
      std::vector<game::EggModel*> eggs;
      (*made)->GetComponentsInChildren(eggs, true);
      for (game::EggModel* e : eggs) {
        if (e->eggId < 0 || e->eggId >= models)
          out.push_back(fmt::format("egg template '{}': eggId {} is outside the dragon's {} models", path, e->eggId, models));
        if (hatchlings >= 0 && e->eggId >= hatchlings)
          out.push_back(fmt::format("egg template '{}': eggId {} is outside the hatching screen's {} dragons", path,
                                    e->eggId, hatchlings));
      }
      world.Destroy(**made);
    }
}

}  // namespace

std::vector<std::string> CheckDragon(World& world) {
  std::vector<std::string> out;
  std::vector<game::Player*> players;
  world.FindObjectsOfType(players, true);
  if (players.empty()) return out;
  int models = static_cast<int>(players.front()->dragon.size());
  for (game::Player* p : players) CheckModels(*p, out);
  std::vector<game::ElementScreen*> screens;
  world.FindObjectsOfType(screens, true);
  const int hatchlings = screens.empty() ? -1 : static_cast<int>(screens.front()->dragonModel.size());
  CheckEggs(world, models, hatchlings, out);
  return out;
}

}  // namespace wyrm::tool
