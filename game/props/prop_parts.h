// What the props do to their designer lists of parts: show or hide objects,
// switch renderers and colliders. Destroyed or unset entries are skipped.
#pragma once

#include <vector>

#include "engine/scene/game_object.h"
#include "engine/scene/ref.h"

namespace wyrm::game {

inline void SetActiveAll(const std::vector<Ref<GameObject>>& objects, bool active) {
  for (auto& ref : objects)
    if (GameObject* o = ref.get()) o->SetActive(active);
}

/// Renderers, colliders: any behaviour list.
template <class B>
void SetEnabledAll(const std::vector<Ref<B>>& behaviours, bool enabled) {
  for (auto& ref : behaviours)
    if (B* b = ref.get()) b->SetEnabled(enabled);
}

}  // namespace wyrm::game
