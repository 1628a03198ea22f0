// EggsManager: the egg gallery's row. Filled when it first comes into view.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class EggsManager : public Behaviour {
  WYRM_BEHAVIOUR(EggsManager, Behaviour)
 public:
  static constexpr int kPlaces = 6;
  static void Describe(TypeBuilder<EggsManager>& t);
  void Fields(FieldVisitor& v) override;
  void Start() override;
  void ScrollLeft();
  void ScrollRight();

  std::vector<Ref<GameObject>> eggPositions;
  /// Egg templates in unlock order.
  std::vector<std::string> eggTemplates;
  std::string lockTemplate;
  bool onFirst() const { return _onFirst; }

 private:
  bool _onFirst = true;
};

}  // namespace wyrm::game
