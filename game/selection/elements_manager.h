// ElementsManager: the element gallery's row. Filled when it first comes
// into view (when an egg has been chosen).
#pragma once

#include <string>
#include <vector>

#include "engine/scene/behaviour.h"

namespace wyrm::game {

class ElementsManager : public Behaviour {
  WYRM_BEHAVIOUR(ElementsManager, Behaviour)
 public:
  static constexpr int kPlaces = 9;
  static void Describe(TypeBuilder<ElementsManager>& t);
  void Fields(FieldVisitor& v) override;
  void Start() override;
  /// Only while the gallery is shown.
  void ScrollLeft();
  void ScrollRight();

  std::vector<Ref<GameObject>> elementTransforms;
  /// Element templates in unlock order.
  std::vector<std::string> elementTemplates;
  std::string lockTemplate;
  bool onFirst() const { return _onFirst; }

 private:
  bool _onFirst = true;
};

}  // namespace wyrm::game
